// The whole-file reader both systems share; opening the file and telling what
// it is are in platform/posix and platform/windows (platform/open_file.h).
#include "platform/file_reader.h"

#include <cerrno>

#include "platform/open_file.h"

namespace vostrel {

namespace detail {

ReadResult SizeWithinLimit(std::uint64_t fileSize, std::uint64_t limit) {
  if (fileSize > limit || fileSize > static_cast<std::uint64_t>(PTRDIFF_MAX)) return {ReadStatus::TooLarge, 0, {}};
  return {ReadStatus::Read, static_cast<std::size_t>(fileSize), {}};
}

}  // namespace detail

namespace {

// The caller's memory for the open file's `size` bytes, and the reads.
ReadResult ReadOpenFile(detail::NativeFile file, std::size_t size, const ReadBuffer& buffer) {
  auto* bytes = static_cast<char*>(buffer(size));
  if (bytes == nullptr && size > 0) return {ReadStatus::NoMemory, 0, std::make_error_code(std::errc::not_enough_memory)};

  std::size_t done = 0;
  while (done < size) {
    const std::ptrdiff_t got = detail::g_readCall(file, bytes + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::IoError, 0, {errno, std::generic_category()}};
    }
    if (got == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(got);
  }
  return {ReadStatus::Read, done, {}};
}

}  // namespace

ReadResult ReadWholeFile(const std::filesystem::path& path, std::uint64_t limit, const ReadBuffer& buffer) {
  detail::OwnedFile file;
  const ReadResult opened = detail::OpenToRead(path, limit, file);
  if (opened.status != ReadStatus::Read) return opened;
  return ReadOpenFile(file.get(), opened.size, buffer);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  detail::FileIdentity first;
  detail::FileIdentity second;
  return detail::IdentityOf(a, first) && detail::IdentityOf(b, second) && first.volume == second.volume &&
         first.index == second.index;
}

}  // namespace vostrel
