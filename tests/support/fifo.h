#pragma once
// A named pipe with no writer: opening it for reading waits for ever. Tests
// use it to check that a file reader refuses it instead of waiting. Windows
// keeps no pipes among files: there MakeFifo fails.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace vostrel::test {

inline bool MakeFifo(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Runs `read`, which is handed the pipe. Should it still run after a long
// grace period, a writer opens and closes the pipe so that it can return.
// Returns true when that was needed, that is, when `read` waited on the pipe.
inline bool WaitedOnFifo(const std::filesystem::path& fifo, const std::function<void()>& read) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool rescued = false;
  std::thread rescuer([&] {
    std::unique_lock lock(mutex);
    if (done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) return;
    rescued = true;
    lock.unlock();
#ifndef _WIN32
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
#else
    (void)fifo;
#endif
  });
  read();
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  done.notify_one();
  rescuer.join();
  return rescued;
}

}  // namespace vostrel::test
