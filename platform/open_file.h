#pragma once
// What each system's folder (platform/posix, platform/windows) gives the file
// readers both systems share (file_reader.cpp, source_file.cpp): opening a
// file to read it, reading at an offset and telling one file from another.
// Used inside platform/ only.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/file_reader.h"
#ifdef _WIN32
#include "platform/windows/handle.h"
#else
#include "platform/posix/file_descriptor.h"
#endif

namespace vostrel::detail {

#ifdef _WIN32
using OwnedFile = Handle;
#else
using OwnedFile = FileDescriptor;
#endif

// Opens the regular file at `path` (on Windows, a file on a disk), of at most
// `limit` bytes, with the checks and statuses of ReadWholeFile. On Read,
// `file` holds it and the result's size is the file's size; otherwise `file`
// is left as it was.
ReadResult OpenToRead(const std::filesystem::path& path, std::uint64_t limit, OwnedFile& file);

// What an open regular file of `fileSize` bytes gives under `limit`: Read
// with its size, or TooLarge.
ReadResult SizeWithinLimit(std::uint64_t fileSize, std::uint64_t limit);

// As POSIX pread(): up to `count` bytes at `offset`; the bytes read, 0 at the
// end of the file, -1 on an error with errno set.
std::ptrdiff_t ReadAt(NativeFile file, void* buffer, std::size_t count, std::uint64_t offset);

// What tells one file, as it was at one moment, from another: where it lives
// (the device or volume and its number there), its size and when its bytes
// and its entry last changed, in the system's own units.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the open `file`; false with errno set when the system
// cannot tell.
bool IdentityOf(NativeFile file, FileIdentity& identity);
// The identity of the file `path` names now; false when it names none.
bool IdentityOf(const std::filesystem::path& path, FileIdentity& identity);

}  // namespace vostrel::detail
