#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string_view>

#include "platform/posix/file_descriptor.h"
#include "platform/posix/pending_files.h"

namespace vostrel {

namespace detail {
bool g_tryUnnamedTemporary = true;
bool g_copyInsideSystem = true;
}  // namespace detail

namespace {

// --- Small pieces ---

constexpr std::string_view kTemporaryPrefix = ".vostrel-";
constexpr std::size_t kTemporaryDigits = 12;
static_assert(kTemporaryPrefix.size() + kTemporaryDigits < kPendingNameSize, "the signal handlers keep the whole name");

// A short name that no other file in the folder is likely to have.
std::string TemporaryName() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    static std::atomic<std::uint64_t> counter{0};
    value = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  char name[kPendingNameSize];
  std::snprintf(name, sizeof name, "%s%0*llx", kTemporaryPrefix.data(), static_cast<int>(kTemporaryDigits),
                static_cast<unsigned long long>(value & 0xFFFFFFFFFFFFull));
  return name;
}

// Whether TemporaryName could have made `name`.
bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits || !name.starts_with(kTemporaryPrefix)) return false;
  return std::all_of(name.begin() + kTemporaryPrefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// --- Temporary files that nothing could remove ---
//
// Where the file system has no unnamed files (FAT, network shares, FUSE,
// where firmware is often kept), a save ended by SIGKILL, a crash or a power
// cut leaves its named temporary file behind, as large as the image. Each save
// through a named file removes such files from its folder (where files may be
// unnamed, a save leaves nothing to remove, and the folder is not listed for
// every save); a file is taken for one when all of these hold:
// - its name is one that TemporaryName makes, and it is a regular file;
// - it was last written kStaleAge ago or earlier;
// - its lock can be taken. A save holds an exclusive flock on its temporary
//   file from its creation until it is renamed or removed, and the system lets
//   go of it when the process ends, however it ends: a file that a running
//   save writes, in this process or another, is never taken. flock and not
//   fcntl's locks: those belong to the whole process, so a save would not see
//   that another save of the same process holds a file, and closing the file
//   it looked through would drop that save's lock.
// The age covers the moment between a file's creation and its lock, and file
// systems whose locks another machine does not see: an hour is far longer
// than a save leaves its file unwritten. Where no lock can be taken at all,
// nothing is removed.
constexpr std::time_t kStaleAge = 60 * 60;

void RemoveIfStale(int folder, const char* name, std::time_t now) {
  struct stat named{};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  if (named.st_mtime > now - kStaleAge) return;
  // Opened for writing: network file systems lend exclusive locks only then.
  const FileDescriptor file(::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened{};
  if (!file || ::fstat(file.get(), &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return;
  }
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;  // a running save holds it, or there are no locks
  // A save that finished between the look and the lock gave the file its
  // target's name: the name must still be this file.
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return;
  }
  ::unlinkat(folder, name, 0);
}

void RemoveStaleTemporaries(int folder) {
  // A folder that may be written but not listed keeps what it has.
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    if (IsTemporaryName(entry->d_name)) RemoveIfStale(folder, entry->d_name, now);
  }
  ::closedir(entries);
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteAllAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

// Errors that say only that this pair of files cannot be copied inside the
// system: the copy goes on through a buffer.
bool CannotCopyInside(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// Copies the `count` bytes of `from` from `offset` on to `to` at the same
// offset; 0 or the system's error. Fewer bytes go when `from` ends sooner.
int CopyFileBytes(int from, int to, std::uint64_t offset, std::uint64_t count) {
  std::uint64_t copied = 0;
  if (detail::g_copyInsideSystem) {
    while (copied < count) {
      auto in = static_cast<off_t>(offset + copied);
      auto out = in;
      const std::uint64_t piece = std::min<std::uint64_t>(count - copied, std::uint64_t{1} << 30);
      const ssize_t done = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(piece), 0);
      if (done < 0) {
        if (errno == EINTR) continue;
        if (CannotCopyInside(errno)) break;
        return errno;
      }
      // Nothing copied: the end of the file, or a file system that copies
      // nothing inside; the buffer finds out which.
      if (done == 0) break;
      copied += static_cast<std::uint64_t>(done);
    }
  }

  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer;
  while (copied < count) {
    if (!buffer) {
      buffer.reset(new (std::nothrow) char[kBuffer]);
      if (!buffer) return ENOMEM;
    }
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - copied, kBuffer));
    const ssize_t got = ::pread(from, buffer.get(), piece, static_cast<off_t>(offset + copied));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    if (!WriteAllAt(to, buffer.get(), static_cast<std::size_t>(got), offset + copied)) return errno;
    copied += static_cast<std::uint64_t>(got);
  }
  return 0;
}

// How many bytes a save writes before it starts the disk's writes of them.
constexpr std::uint64_t kWritebackStep = std::uint64_t{16} << 20;

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

struct AtomicFile::Save {
  FileDescriptor folder;     // the target's folder
  FileDescriptor file;       // the temporary file
  std::string name;          // the target's name in folder
  std::string temporary;     // the temporary file's name in folder; empty while it has none
  int slot = -1;             // where temporary is kept for the signal handlers
  bool replaces = false;     // the target exists: its permissions and owner carry over
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t unstarted = 0;  // bytes written since the disk's writes were last started

  // Each gives 0, or the errno of its failure.
  int createTemporary();
  int nameTemporary();
  // Counts `size` more bytes written; once enough have gathered, starts the
  // disk's writes of all so far, so that they go on while the rest is written
  // and commit's flush finds less left to do.
  void wrote(std::uint64_t size) noexcept;
};

void AtomicFile::Save::wrote(std::uint64_t size) noexcept {
  unstarted += size;
  if (unstarted < kWritebackStep) return;
  (void)::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: nothing waits for it
  unstarted = 0;
}

AtomicFile::AtomicFile() = default;
AtomicFile::~AtomicFile() { abort(); }

bool AtomicFile::unnamed() const noexcept { return m_save && m_save->temporary.empty(); }

std::string AtomicFile::start(const std::filesystem::path& target) {
  // A link is followed to the file it names; the link itself stays.
  std::filesystem::path file = target;
  struct stat info{};
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (::stat(target.c_str(), &info) != 0) {
      return errno == ENOENT ? "it is a symbolic link to a file that does not exist" : systemProblem(errno);
    }
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr), &std::free);
    if (!resolved) return systemProblem(errno);
    file = resolved.get();
  }

  m_save = std::make_unique<Save>();
  Save& save = *m_save;
  save.replaces = ::stat(file.c_str(), &info) == 0;
  if (!save.replaces && errno != ENOENT) return systemProblem(errno);
  if (save.replaces) {
    if (!S_ISREG(info.st_mode)) return "it is " + KindOf(info.st_mode) + ", not a regular file";
    // As cp decides: the user's right to write the file (root may).
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return systemProblem(errno);
    save.mode = info.st_mode & 07777;
    save.owner = info.st_uid;
    save.group = info.st_gid;
  }

  save.name = file.filename().string();
  if (save.name.empty()) return "no file name given";
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  // A folder that may be written but not listed can only be opened as a path.
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) folderFd = FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) return systemProblem(errno);
  if (::faccessat(folderFd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return "its folder cannot be written: " + systemProblem(errno);
  }
  save.folder = std::move(folderFd);

  InstallPendingFileHandlers();
  if (const int error = save.createTemporary(); error != 0) return systemProblem(error);
  // Held until the save ends, so that no other save takes it for stale. A
  // file system without locks gives none: the save goes on.
  (void)::flock(save.file.get(), LOCK_EX | LOCK_NB);
  if (!save.temporary.empty()) RemoveStaleTemporaries(save.folder.get());
  return {};
}

int AtomicFile::Save::createTemporary() {
  // Where unnamed, the file could be replaced with the same permissions at
  // once; a named one is kept private until it is complete.
  const mode_t createMode = replaces ? 0600 : 0666;
  if (detail::g_tryUnnamedTemporary) {
    FileDescriptor unnamed(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    // It gets its name through /proc at commit; without /proc, use a named one.
    if (unnamed && ::access(ProcPath(unnamed.get()).c_str(), F_OK) == 0) {
      file = std::move(unnamed);
      return 0;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryName();
    const SignalsHeld held;
    FileDescriptor named(::openat(folder.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
    if (!named) {
      if (errno == EEXIST) continue;
      return errno;
    }
    file = std::move(named);
    temporary = candidate;
    slot = KeepPending(folder.get(), candidate);
    return 0;
  }
  return EEXIST;
}

int AtomicFile::Save::nameTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryName();
    const SignalsHeld held;
    if (::linkat(AT_FDCWD, ProcPath(file.get()).c_str(), folder.get(), candidate.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    temporary = candidate;
    slot = KeepPending(folder.get(), candidate);
    return 0;
  }
  return EEXIST;
}

std::string AtomicFile::writable() {
  if (!isOpen()) return m_problem.empty() ? "the file is not open" : m_problem;
  if (WasRemoved(m_save->slot)) return fail("the save was interrupted");
  return {};
}

std::string AtomicFile::write(const void* data, std::size_t size) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kWritebackStep));
    if (!WriteAll(m_save->file.get(), bytes + done, piece)) return fail(systemProblem(errno));
    m_save->wrote(piece);
    done += piece;
  }
  return {};
}

std::string AtomicFile::copy(const SourceFile& source, std::uint64_t offset, std::uint64_t count) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t piece = std::min<std::uint64_t>(count - done, kWritebackStep);
    if (const int error = CopyFileBytes(source.native(), m_save->file.get(), offset + done, piece); error != 0) {
      return fail(systemProblem(error));
    }
    m_save->wrote(piece);
    done += piece;
  }
  return {};
}

std::string AtomicFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  if (!WriteAllAt(m_save->file.get(), static_cast<const char*>(data), size, offset)) return fail(systemProblem(errno));
  m_save->wrote(size);
  return {};
}

std::string AtomicFile::resize(std::uint64_t size) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  while (::ftruncate(m_save->file.get(), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return fail(systemProblem(errno));
  }
  return {};
}

std::string AtomicFile::commit(Flush flush) {
  if (!isOpen()) return m_problem.empty() ? "the file is not open" : m_problem;
  Save& save = *m_save;
  const int fd = save.file.get();
  if (save.replaces) {
    // Owner and group carry over where the system lets us give them (another
    // owner only root may); the save does not depend on it.
    if (::fchown(fd, save.owner, save.group) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), save.group);
    if (::fchmod(fd, save.mode) != 0) return fail(systemProblem(errno));
  }
  if (flush == Flush::Now && ::fsync(fd) != 0) return fail(systemProblem(errno));
  if (save.temporary.empty()) {
    if (const int error = save.nameTemporary(); error != 0) return fail(systemProblem(error));
  }
  {
    const SignalsHeld held;
    if (WasRemoved(save.slot)) return fail("the save was interrupted");
    if (::renameat(save.folder.get(), save.temporary.c_str(), save.folder.get(), save.name.c_str()) != 0) {
      return fail(systemProblem(errno));
    }
    ForgetPending(save.slot);
    save.temporary.clear();
  }
  // The rename reaches the disk with the folder. The new file is in place
  // already, so a failure here is not reported as a failed save.
  if (flush == Flush::Now) (void)::fsync(save.folder.get());
  m_save.reset();
  return {};
}

std::string AtomicFile::systemProblem(int error) {
  m_error = std::error_code(error, std::generic_category());
  return std::strerror(error);
}

void AtomicFile::abort() noexcept {
  if (!m_save) return;
  Save& save = *m_save;
  if (!save.temporary.empty()) {
    const SignalsHeld held;
    if (!ForgetPending(save.slot)) ::unlinkat(save.folder.get(), save.temporary.c_str(), 0);
    save.temporary.clear();
  }
  m_save.reset();
}

std::string FlushFileSystem(const std::filesystem::path& path) {
  const FileDescriptor any(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!any) return std::strerror(errno);
  if (::syncfs(any.get()) != 0) return std::strerror(errno);
  return {};
}

}  // namespace vostrel
