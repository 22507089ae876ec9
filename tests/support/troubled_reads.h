#pragma once
// Trouble for the whole-file reader, through its test seam: while an object of
// this class lives, every read() the reader makes behaves as chosen.

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/file_reader.h"

namespace vostrel::test {

enum class ReadTrouble {
  FailsAfter,   // the first `after` bytes of a file come, then read() fails with EIO
  EndsAfter,    // the first `after` bytes come, then the file ends (as if it shrank)
  Interrupted,  // every other call fails with EINTR; the others bring at most 3 bytes (POSIX only)
};

class TroubledReads {
 public:
  explicit TroubledReads(ReadTrouble trouble, std::size_t after = 0) {
    s_trouble = trouble;
    s_after = after;
    s_calls = 0;
    detail::g_readCall = &Read;
  }
  ~TroubledReads() { detail::g_readCall = &detail::SystemRead; }
  TroubledReads(const TroubledReads&) = delete;
  TroubledReads& operator=(const TroubledReads&) = delete;

 private:
  static std::ptrdiff_t Read(detail::NativeFile file, void* buffer, std::size_t count) {
    if (s_trouble == ReadTrouble::Interrupted) {
      if (s_calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
      }
      return detail::SystemRead(file, buffer, std::min<std::size_t>(count, 3));
    }
    // The reader reads straight through, so the offset is what came so far.
    const std::size_t done = Offset(file);
    if (done >= s_after) {
      if (s_trouble == ReadTrouble::EndsAfter) return 0;
      errno = EIO;
      return -1;
    }
    return detail::SystemRead(file, buffer, std::min(count, s_after - done));
  }

  static std::size_t Offset(detail::NativeFile file) {
#ifdef _WIN32
    LARGE_INTEGER offset{};
    ::SetFilePointerEx(file, LARGE_INTEGER{}, &offset, FILE_CURRENT);
    return static_cast<std::size_t>(offset.QuadPart);
#else
    return static_cast<std::size_t>(::lseek(file, 0, SEEK_CUR));
#endif
  }

  static inline ReadTrouble s_trouble = ReadTrouble::FailsAfter;
  static inline std::size_t s_after = 0;
  static inline std::size_t s_calls = 0;
};

}  // namespace vostrel::test
