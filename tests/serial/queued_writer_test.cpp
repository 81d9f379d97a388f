#include "io/queued_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "temp_dir.h"

namespace {

using std::chrono::seconds;

// A pipe whose reading end the test holds, so it decides when the output
// is read.
class OutputPipe : public ::testing::Test {
 protected:
  OutputPipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    reader_ = fds[0];
    out_.emplace(serial::FileDescriptor(fds[1]), "pipe");
  }
  ~OutputPipe() override {
    out_.reset();
    if (reader_ >= 0) {
      close(reader_);
    }
  }

  // Everything the pipe holds now.
  std::string ReadAvailable() {
    std::string got;
    fcntl(reader_, F_SETFL, O_NONBLOCK);
    char buffer[65536];
    for (ssize_t n; (n = read(reader_, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  int reader_ = -1;
  std::optional<serial::QueuedWriter> out_;
};

// More than the pipe and the queue together hold.
constexpr std::size_t kLines = 4 * serial::QueuedWriter::kQueueBytes / 1000;
const std::string kLine = std::string(999, 'x') + '\n';

TEST_F(OutputPipe, StalledReaderDropsTextInsteadOfBlocking) {
  for (std::size_t i = 0; i < kLines; ++i) {
    out_->Write(kLine);  // blocked forever here once the pipe was full
  }
  EXPECT_GT(out_->Dropped(), 0U);
  EXPECT_LT(out_->Dropped(), kLines);
  std::string read;
  while (!out_->Drain(std::chrono::milliseconds(10))) {
    read += ReadAvailable();
  }
  read += ReadAvailable();
  EXPECT_EQ(read.size(), (kLines - out_->Dropped()) * kLine.size());
  EXPECT_EQ(read.find_first_not_of("x\n"), std::string::npos);
  for (std::size_t at = kLine.size() - 1; at < read.size(); at += kLine.size()) {
    ASSERT_EQ(read[at], '\n') << "a line was cut at " << at;
  }
  out_->Write(kLine);
  ASSERT_TRUE(out_->Drain(seconds(5)));
  EXPECT_EQ(ReadAvailable(), kLine) << "a reader that reads again gets what comes next";
}

// SIGPIPE is not ignored in the test program: it would end it.
TEST_F(OutputPipe, ClosedReaderIsAFailedWriteNotTheEnd) {
  close(reader_);
  reader_ = -1;
  out_->Write(kLine + kLine, 2);
  ASSERT_TRUE(out_->Drain(seconds(5)));
  EXPECT_EQ(out_->Dropped(), 2U) << "both lines of the failed write";
  out_->Write(kLine);
  EXPECT_EQ(out_->Dropped(), 3U) << "later text goes nowhere";
}

TEST_F(OutputPipe, EndingDoesNotWaitForAStalledReader) {
  for (std::size_t i = 0; i < kLines; ++i) {
    out_->Write(kLine);
  }
  ASSERT_GT(out_->Dropped(), 0U) << "the reader stalls";
  out_.reset();  // waited for the writer stuck in the full pipe here
  EXPECT_FALSE(ReadAvailable().empty()) << "what was written before stays written";
}

TEST(OpenOutput, FifoWithoutReaderIsRefusedAtOnce) {
  TempDir dir;
  const std::string path = dir.File("events.fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  try {
    serial::OpenOutput(path, false, "output");  // open waited for a reader here
    FAIL() << "opened " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

TEST(OpenOutput, FifoWithReaderIsWritten) {
  TempDir dir;
  const std::string path = dir.File("events.fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    serial::QueuedWriter out(serial::OpenOutput(path, true, "output"), "fifo");
    out.Write(kLine);
    ASSERT_TRUE(out.Drain(seconds(5)));
  }
  char buffer[2000];
  EXPECT_EQ(read(reader, buffer, sizeof buffer), static_cast<ssize_t>(kLine.size()));
  close(reader);
}

}  // namespace
