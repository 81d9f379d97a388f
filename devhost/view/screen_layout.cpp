/*
 * Lays out the whole status screen as rows that fit the terminal. ScreenLines fills it from the
 * top, where add drops what no longer fits and room tells how many rows are left. DeviceTable
 * measures its columns over all devices when it is built, and Heading and Line then pad their
 * cells to those widths, so it must be built from the same devices it prints.
 */
#include "screen_layout.h"

#include <algorithm>

#include "printable_text.h"
#include "text_layout.h"

namespace view {
namespace {

constexpr std::size_t kNameColumns = 24;  // a longer name is cut in the table
constexpr std::size_t kGap = 2;

// A text cut to fit ends in "…".
std::string Padded(const std::string& text, std::size_t width) {
  // The ellipsis is three bytes but one column, so "generator" at width 5 becomes "gene…". Width 0
  // is kept apart because width - 1 would wrap round.
  const std::string fitted = Columns(text) <= width || width == 0
                                 ? FitColumns(text, width)
                                 : FitColumns(text, width - 1) + "\xE2\x80\xA6";
  return fitted + std::string(width - Columns(fitted), ' ');
}

std::string PaddedLeft(const std::string& text, std::size_t width) {
  // A text wider than the column is not cut; it only gets no padding.
  return std::string(width - std::min(width, Columns(text)), ' ') + text;
}

// The table of every device: one column per item of the summary, each as
// wide as its widest text.
class DeviceTable {
 public:
  explicit DeviceTable(const std::vector<const DeviceView*>& devices) {
    // The three fixed columns come first, so the summary's items start at index 3. The state
    // column is as wide as "no data yet", and a longer state name would be cut.
    columns_ = {Columns("device"), Columns("no data yet"), Columns("alarms")};
    for (const DeviceView* view : devices) {
      columns_[0] = std::max(columns_[0], std::min(kNameColumns, Columns(Name(*view))));
      const auto items = Readings(*view);
      for (std::size_t i = 0; i < items.size(); ++i) {
        // Items are matched by position, not by label: item i goes to column 3 + i under the label
        // of the first device that has an item there.
        if (labels_.size() <= i) {
          labels_.push_back(items[i].first);
          columns_.push_back(Columns(items[i].first));
        }
        columns_[3 + i] = std::max(columns_[3 + i], Columns(items[i].second));
      }
    }
  }

  std::string Heading() const {
    std::vector<std::string> cells{"device", "state", "alarms"};
    cells.insert(cells.end(), labels_.begin(), labels_.end());
    return Row(cells);
  }

  std::string Line(const DeviceView& view) const {
    const bool current = view.HasCurrentData();
    std::vector<std::string> cells{Name(view), services::StateName(view.state.state),
                                   current ? std::to_string(view.alarms.size()) : "-"};
    // Old readings are not shown as if they were current: the row ends after the "-", and Row
    // accepts fewer cells than columns.
    if (current) {
      for (const auto& item : Readings(view)) {
        cells.push_back(item.second);
      }
    }
    return Row(cells);
  }

 private:
  static std::string Name(const DeviceView& view) { return Printable(view.name.name); }
  static std::vector<std::pair<std::string, std::string>> Readings(const DeviceView& view) {
    auto items = SummaryItems(view);
    for (auto& item : items) {
      item = {Printable(item.first), Printable(item.second)};
    }
    return items;
  }

  // The alarms' count right-aligned, every other cell left-aligned.
  std::string Row(const std::vector<std::string>& cells) const {
    std::string row;
    for (std::size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
      row += (i == 0 ? "" : std::string(kGap, ' ')) +
             (i == 2 ? PaddedLeft(cells[i], columns_[i]) : Padded(cells[i], columns_[i]));
    }
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  std::vector<std::size_t> columns_;
  std::vector<std::string> labels_;
};

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<std::string> ScreenLines(const ScreenContent& content, serial::TerminalSize size) {
  const std::size_t rows = size.rows;
  const std::size_t width = size.columns;
  std::vector<std::string> lines;
  const auto room = [&lines, rows] { return rows - std::min(rows, lines.size()); };
  const auto add = [&lines, width, rows](const std::string& text) {
    if (lines.size() < rows) {
      lines.push_back(FitColumns(text, width));
    }
  };
  add(Printable(content.heading));
  for (const std::string& host_line : content.host_lines) {
    // Escaped before wrapping, since an escape takes more columns than the byte it replaces.
    for (const std::string& line : Wrap(Printable(host_line), width)) {
      add(line);
    }
  }
  const std::vector<const DeviceView*>& devices = content.devices;
  // A single device needs no table. If its block is too tall, add drops the lines at the bottom.
  if (devices.size() == 1) {
    add("");
    for (const std::string& line : ScreenBlock(*devices.front(), width)) {
      add(line);
    }
    return lines;
  }
  const DeviceTable table(devices);
  add(table.Heading());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    // The last free row is kept for the note unless this is the last device. With 3 free rows and
    // 5 devices, two get a line and the note counts 3 more.
    if (room() == 1 && i + 1 < devices.size()) {
      add("(" + Counted(devices.size() - i, "more device needs", "more devices need") +
          " a taller terminal)");
      return lines;
    }
    add(table.Line(*devices[i]));
  }
  // The blocks: those that need attention first, the rest after.
  std::vector<const DeviceView*> order(devices);
  // Works on a copy, so the table's order is untouched; the stable partition keeps that order
  // within each group.
  std::stable_partition(order.begin(), order.end(), [&content](const DeviceView* view) {
    return view->NeedsAttention(content.now);
  });
  std::size_t shown = 0;
  for (const DeviceView* view : order) {
    const std::vector<std::string> block = ScreenBlock(*view, width);
    const bool last = shown + 1 == order.size();
    // One line for the block's blank, one for the note unless it is the last.
    if (room() < block.size() + 1 + (last ? 0 : 1)) {
      break;
    }
    add("");
    for (const std::string& line : block) {
      add(line);
    }
    ++shown;
  }
  // When the table has used up the rows there is no place for the note.
  if (shown < order.size() && room() > 0) {
    add("(the details of " + Counted(order.size() - shown, "device", "devices") +
        " need a taller terminal)");
  }
  return lines;
}

}  // namespace view
