#include "platform/source_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vostrel {

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

ReadResult SourceFile::open(const std::filesystem::path& path, std::uint64_t limit) {
  m_file.reset();
  m_error.clear();
  m_identity = {};
  FileDescriptor file;
  ReadResult result = detail::OpenToRead(path, limit, file);
  if (result.status != ReadStatus::Read) return result;
  if (!IdentityOf(file.get(), nullptr, m_identity)) {
    return {ReadStatus::CannotRead, 0, std::error_code(errno, std::generic_category())};
  }
  m_file = std::move(file);
  std::error_code ignored;
  m_path = std::filesystem::absolute(path, ignored);
  result.size = static_cast<std::size_t>(m_identity.size);
  return result;
}

bool SourceFile::IdentityOf(int fd, const std::filesystem::path* path, Identity& identity) {
  struct stat info{};
  if ((path != nullptr ? ::stat(path->c_str(), &info) : ::fstat(fd, &info)) != 0) return false;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modified = Nanoseconds(info.st_mtim);
  identity.changed = Nanoseconds(info.st_ctim);
  return true;
}

std::size_t SourceFile::readAt(std::uint64_t offset, void* out, std::size_t count) noexcept {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(m_file.get(), static_cast<char*>(out) + done, count - done,
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      m_error = std::error_code(errno, std::generic_category());
      break;
    }
    if (got == 0) break;  // the file ends here now
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool SourceFile::unchanged() const {
  if (!m_file) return false;
  Identity open;
  Identity named;
  return IdentityOf(m_file.get(), nullptr, open) && open == m_identity && IdentityOf(-1, &m_path, named) &&
         named == m_identity;
}

}  // namespace vostrel
