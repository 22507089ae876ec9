/*
 * Keeps one regular file open by descriptor while a run reads it in pieces. open goes through
 * OpenToRead, then uses fstat to record device, inode, size and both times as an Identity. readAt
 * uses pread at absolute offsets, so it moves no shared file position. unchanged compares that
 * Identity with both the open descriptor and the path, which was made absolute at open; stat
 * follows links.
 */
#include "platform/source_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/open_to_read.h"

namespace vostrel {

namespace {

// What tells one file, as it was at one moment, from another.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds
  // Equal only when all five fields are, so a file rewritten in place keeps its device and inode
  // but not its change time.
  friend bool operator==(const Identity&, const Identity&) = default;
};

std::int64_t Nanoseconds(const struct timespec& time) {
  // Example: 2 s and 500 ns give 2000000500.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

Identity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

}  // namespace

struct SourceFile::Open {
  FileDescriptor file;
  std::filesystem::path path;  // absolute: the working folder may change
  Identity identity;
};

SourceFile::SourceFile() = default;
SourceFile::~SourceFile() = default;
SourceFile::SourceFile(SourceFile&&) noexcept = default;
SourceFile& SourceFile::operator=(SourceFile&&) noexcept = default;

void SourceFile::close() noexcept { m_open.reset(); }

detail::NativeFile SourceFile::native() const noexcept { return m_open ? m_open->file.get() : -1; }

ReadResult SourceFile::open(const std::filesystem::path& path, std::uint64_t limit) {
  m_open.reset();
  m_size = 0;
  m_error.clear();
  auto open = std::make_unique<Open>();
  ReadResult result = detail::OpenToRead(path, limit, open->file);
  if (result.status != ReadStatus::Read) return result;
  struct stat info{};
  // A failed fstat leaves m_open empty, so nothing is open; errno is read into the result before
  // anything else can change it.
  if (::fstat(open->file.get(), &info) != 0) return {ReadStatus::CannotRead, 0, {errno, std::generic_category()}};
  open->identity = IdentityOf(info);
  std::error_code ignored;
  // A path that cannot be made absolute is left empty, and then unchanged() fails its stat.
  open->path = std::filesystem::absolute(path, ignored);
  m_size = open->identity.size;
  m_open = std::move(open);
  result.size = static_cast<std::size_t>(m_size);
  return result;
}

std::size_t SourceFile::readAt(std::uint64_t offset, void* out, std::size_t count) noexcept {
  std::size_t done = 0;
  while (m_open && done < count) {
    const ssize_t got =
        ::pread(m_open->file.get(), static_cast<char*>(out) + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // Interrupted before any byte, so it is tried again at the same offset.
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
  if (!m_open) return false;
  struct stat open{};
  struct stat named{};
  return ::fstat(m_open->file.get(), &open) == 0 && IdentityOf(open) == m_open->identity &&
         ::stat(m_open->path.c_str(), &named) == 0 && IdentityOf(named) == m_open->identity;
}

}  // namespace vostrel
