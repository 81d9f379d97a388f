#include "queued_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace serial {
namespace {

constexpr std::chrono::seconds kDrainAtEnd{1};
// How long the writer waits for the rest of a burst (a round's lines) once
// it has its first text, unless kGatherBytes come sooner.
constexpr std::chrono::milliseconds kGather{1};

// 0, or the errno of the write that failed.
int WriteWhole(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno != EINTR) {
      return errno;
    }
    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  }
  return 0;
}

}  // namespace

struct QueuedWriter::Queue {
  Queue(FileDescriptor descriptor, std::string named)
      : fd(std::move(descriptor)), name(std::move(named)) {}

  // Drops the waiting texts, counted; the mutex is held.
  void DropWaiting() {
    dropped += waiting;
    unreported += waiting;
    texts.clear();
    waiting = 0;
  }

  const FileDescriptor fd;
  const std::string name;
  std::mutex mutex;
  std::condition_variable changed;  // a text queued or written, or the end
  std::string texts;                // those waiting, one after the other
  std::size_t waiting = 0;          // how many lines they are
  bool writing = false;             // the writer holds texts
  bool gathering = false;           // the writer waits for the rest of a burst
  bool closed = false;              // a write failed: nothing more is written
  bool ending = false;
  std::uint64_t dropped = 0;
  std::uint64_t unreported = 0;  // dropped since the last report
};

namespace {

void Report(const QueuedWriter::Queue& queue, const std::string& what) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, queue.name.c_str(),
               what.c_str());
}

// Takes every text waiting and writes them in one go, so a burst of lines
// costs one write, not one each: the lines of a round come one by one
// within a moment, and the writer waits that moment for the rest.
void RunWriter(const std::shared_ptr<QueuedWriter::Queue>& shared) {
  QueuedWriter::Queue& queue = *shared;
  std::string batch;
  std::unique_lock<std::mutex> lock(queue.mutex);
  const auto gathered = [&queue] {
    return queue.ending || queue.texts.size() >= QueuedWriter::kGatherBytes;
  };
  for (;;) {
    queue.changed.wait(lock, [&queue] { return queue.ending || queue.waiting > 0; });
    if (queue.waiting == 0) {
      return;
    }
    queue.gathering = true;
    queue.changed.wait_for(lock, kGather, gathered);
    queue.gathering = false;
    batch.clear();
    batch.swap(queue.texts);  // both keep their room for the next time
    const std::size_t lines = queue.waiting;
    queue.waiting = 0;
    queue.writing = true;
    lock.unlock();
    const int error = WriteWhole(queue.fd.get(), batch);
    lock.lock();
    queue.writing = false;
    std::string report;
    if (error != 0) {
      queue.closed = true;
      queue.dropped += lines;
      queue.DropWaiting();
      queue.unreported = 0;
      report = std::string(std::strerror(error)) + "; later lines are dropped";
    } else if (queue.waiting == 0 && queue.unreported > 0) {
      report = "read again; " + std::to_string(queue.unreported) + " lines were dropped";
      queue.unreported = 0;
    }
    queue.changed.notify_all();
    if (!report.empty()) {
      lock.unlock();
      Report(queue, report);
      lock.lock();
    }
    if (queue.closed) {
      return;
    }
  }
}

// Starts the writer with every signal blocked: stop signals belong to the
// caller's loop, and a write into a closed pipe fails with EPIPE instead of
// ending the process.
std::thread StartWriter(const std::shared_ptr<QueuedWriter::Queue>& queue) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread writer(RunWriter, queue);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return writer;
}

}  // namespace

FileDescriptor OpenOutput(const std::string& path, bool append, const std::string& what) {
  // Without O_NONBLOCK, opening a FIFO waits for a reader.
  FileDescriptor fd(::open(
      path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0), 0666));
  if (!fd.IsOpen() && errno == ENXIO) {
    throw std::runtime_error(what + " " + path + ": a FIFO nobody reads");
  }
  if (!fd.IsOpen()) {
    throw std::runtime_error(what + " " + path +
                             ": cannot open for writing: " + std::strerror(errno));
  }
  // The writer thread may block; its caller never does.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

QueuedWriter::QueuedWriter(FileDescriptor fd, std::string name)
    : queue_(std::make_shared<Queue>(std::move(fd), std::move(name))),
      writer_(StartWriter(queue_)) {}

QueuedWriter::~QueuedWriter() {
  const bool drained = Drain(kDrainAtEnd);
  std::uint64_t dropped = 0;
  {
    const std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->DropWaiting();
    queue_->ending = true;
    dropped = queue_->closed ? 0 : queue_->unreported;
    queue_->changed.notify_all();
  }
  if (dropped > 0) {
    Report(*queue_, std::to_string(dropped) + " lines dropped or left unwritten");
  }
  if (drained) {
    writer_.join();
  } else {
    // Stuck in a write nobody reads; it ends with the process.
    writer_.detach();
  }
}

int QueuedWriter::fd() const { return queue_->fd.get(); }

void QueuedWriter::Write(std::string_view text, std::size_t lines) {
  bool stalled = false;
  {
    const std::lock_guard<std::mutex> lock(queue_->mutex);
    if (queue_->closed) {
      queue_->dropped += lines;
      return;
    }
    if (queue_->texts.size() + text.size() > kQueueBytes) {
      queue_->dropped += lines;
      stalled = queue_->unreported == 0;
      queue_->unreported += lines;
    } else {
      queue_->texts += text;
      queue_->waiting += lines;
      // A writer gathering a burst takes this one with it, unless it is enough.
      if (!queue_->gathering || queue_->texts.size() >= kGatherBytes) {
        queue_->changed.notify_all();
      }
    }
  }
  if (stalled) {
    Report(*queue_, "not read; lines are dropped until it is");
  }
}

bool QueuedWriter::Drain(std::chrono::milliseconds within) {
  std::unique_lock<std::mutex> lock(queue_->mutex);
  return queue_->changed.wait_for(lock, within, [this] {
    return queue_->closed || (queue_->waiting == 0 && !queue_->writing);
  });
}

std::uint64_t QueuedWriter::Dropped() const {
  const std::lock_guard<std::mutex> lock(queue_->mutex);
  return queue_->dropped;
}

}  // namespace serial
