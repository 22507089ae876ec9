#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_descriptor.h"

namespace vostrel {

namespace detail {
std::ptrdiff_t SystemRead(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ReadCall g_readCall = SystemRead;
}  // namespace detail

namespace {

std::error_code SystemError() { return {errno, std::generic_category()}; }

ReadStatus StatusOfType(mode_t mode) {
  if (S_ISDIR(mode)) return ReadStatus::Folder;
  return S_ISREG(mode) ? ReadStatus::Read : ReadStatus::NotRegularFile;
}

// Why a path could not be opened, as far as it can be looked at.
ReadStatus StatusOfUnopened(const std::filesystem::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return ReadStatus::NotFound;
  const ReadStatus type = StatusOfType(info.st_mode);
  return type == ReadStatus::Read ? ReadStatus::CannotRead : type;
}

}  // namespace

namespace detail {

ReadResult OpenToRead(const std::filesystem::path& path, std::uint64_t limit, FileDescriptor& file) {
  // O_NONBLOCK: a named pipe without a writer opens at once instead of waiting
  // for one, and is refused below; regular files read as usual.
  FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!opened) {
    const std::error_code error = SystemError();
    return {StatusOfUnopened(path), 0, error};
  }
  struct stat info{};
  if (::fstat(opened.get(), &info) != 0) return {ReadStatus::CannotRead, 0, SystemError()};
  if (const ReadStatus type = StatusOfType(info.st_mode); type != ReadStatus::Read) return {type, 0, {}};

  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  if (fileSize > limit || fileSize > static_cast<std::uint64_t>(PTRDIFF_MAX)) return {ReadStatus::TooLarge, 0, {}};
  file = std::move(opened);
  return {ReadStatus::Read, static_cast<std::size_t>(fileSize), {}};
}

}  // namespace detail

ReadResult ReadWholeFile(const std::filesystem::path& path, std::uint64_t limit, const ReadBuffer& buffer) {
  FileDescriptor file;
  const ReadResult opened = detail::OpenToRead(path, limit, file);
  if (opened.status != ReadStatus::Read) return opened;
  const std::size_t size = opened.size;
  auto* bytes = static_cast<char*>(buffer(size));
  if (bytes == nullptr && size > 0) return {ReadStatus::NoMemory, 0, std::make_error_code(std::errc::not_enough_memory)};

  std::size_t done = 0;
  while (done < size) {
    const std::ptrdiff_t got = detail::g_readCall(file.get(), bytes + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::IoError, 0, SystemError()};
    }
    if (got == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(got);
  }
  return {ReadStatus::Read, done, {}};
}

}  // namespace vostrel
