/*
 * Hands out 1, 2, 3 and so on from one atomic counter.
 */
#include "open_id.h"

#include <atomic>

namespace serial {

std::uint64_t NewOpenId() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace serial
