// Opening, reading and telling files apart on POSIX (platform/open_file.h).
#include "platform/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vostrel::detail {

std::ptrdiff_t SystemRead(NativeFile fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ReadCall g_readCall = SystemRead;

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

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity IdentityOfInfo(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

}  // namespace

ReadResult OpenToRead(const std::filesystem::path& path, std::uint64_t limit, OwnedFile& file) {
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

  const ReadResult sized = SizeWithinLimit(static_cast<std::uint64_t>(info.st_size), limit);
  if (sized.status == ReadStatus::Read) file = std::move(opened);
  return sized;
}

std::ptrdiff_t ReadAt(NativeFile file, void* buffer, std::size_t count, std::uint64_t offset) {
  return ::pread(file, buffer, count, static_cast<off_t>(offset));
}

bool IdentityOf(NativeFile file, FileIdentity& identity) {
  struct stat info{};
  if (::fstat(file, &info) != 0) return false;
  identity = IdentityOfInfo(info);
  return true;
}

bool IdentityOf(const std::filesystem::path& path, FileIdentity& identity) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = IdentityOfInfo(info);
  return true;
}

}  // namespace vostrel::detail
