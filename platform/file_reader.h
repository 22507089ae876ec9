#pragma once
// Whole-file reads that say what happened.
//
// The reader never waits on a pipe or device (it opens without blocking and
// reads regular files only; on Windows, files on a disk only), and a read that fails part way gives nothing: a
// caller never works on a partly read file. The bytes go straight into the
// caller's own memory, which the caller hands out once the size is known.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

namespace vostrel {

enum class ReadStatus {
  Read,            // every byte is in the buffer (fewer when the file shrank while it was read)
  NotFound,        // no such file, or its path cannot be looked at
  Folder,          // the path names a folder
  NotRegularFile,  // a pipe, device or socket: never read, so it cannot block
  CannotRead,      // the file exists but may not be opened for reading
  TooLarge,        // bigger than the limit the caller gave
  NoMemory,        // the caller could not provide memory for the file's size
  IoError,         // the system reported an error part way through; nothing was kept
};

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

struct ReadResult {
  ReadStatus status = ReadStatus::NotFound;
  std::size_t size = 0;  // bytes read; 0 unless status is Read
  std::error_code error;  // what the system said when it refused; empty when it said nothing
};

// Hands out memory for a file of `size` bytes (called once, only for a regular
// file within the limit); nullptr when there is none. It may throw, and then
// the exception passes through the reader.
using ReadBuffer = std::function<void*(std::size_t size)>;

// Reads the whole regular file at `path`, of at most `limit` bytes, into the
// memory that `buffer` hands out.
[[nodiscard]] ReadResult ReadWholeFile(const std::filesystem::path& path, std::uint64_t limit,
                                       const ReadBuffer& buffer);

// Whether `a` and `b` name one file that is there now, by whatever names or
// links: a save to `a` would replace what `b` reads.
[[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The same into a string-like container (std::string, LargeString): on any
// status but Read, `out` is left empty.
template <typename String>
[[nodiscard]] ReadStatus ReadWholeFile(const std::filesystem::path& path, String& out,
                                       std::uint64_t limit = kNoSizeLimit) {
  out.clear();
  const ReadResult result = ReadWholeFile(path, limit, [&out](std::size_t size) -> void* {
    out.resize(size);
    return out.data();
  });
  out.resize(result.size);
  return result.status;
}

namespace detail {
#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
inline constexpr NativeFile kNoFile = nullptr;
#else
using NativeFile = int;    // a file descriptor
inline constexpr NativeFile kNoFile = -1;
#endif
// For tests only: the read call the reader makes, so that a test can make it
// fail part way through a file. As POSIX read(): the bytes read, 0 at the end
// of the file, -1 on an error (with errno on POSIX).
using ReadCall = std::ptrdiff_t (*)(NativeFile file, void* buffer, std::size_t count);
extern ReadCall g_readCall;
std::ptrdiff_t SystemRead(NativeFile file, void* buffer, std::size_t count);
}  // namespace detail

}  // namespace vostrel
