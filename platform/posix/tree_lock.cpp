#include "platform/tree_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/posix/file_descriptor.h"
#include "platform/posix/pending_files.h"
#include "platform/utf8_path.h"

namespace vostrel {

namespace {

// A record larger than this is not the program's: it is not read.
constexpr off_t kLargestRecord = off_t{1} << 20;

struct MadeFolder {
  std::string relative;
  int slot = -1;  // kept for the signal handlers
};

std::vector<std::filesystem::path> ReadRecord(int fd) {
  std::vector<std::filesystem::path> folders;
  struct stat info{};
  if (::fstat(fd, &info) != 0 || info.st_size > kLargestRecord) return folders;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t piece = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (piece < 0 && errno == EINTR) continue;
    if (piece <= 0) break;
    got += static_cast<std::size_t>(piece);
  }
  text.resize(got);
  return RecordedFolders(text);
}

bool AppendAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

struct TreeLock::Hold {
  FileDescriptor root;
  FileDescriptor file;  // the lock file, empty when none could be made
  bool locked = false;  // the system holds the lock for us
  int slot = -1;        // the lock file, kept for the signal handlers
  std::vector<MadeFolder> made;
};

TreeLock::TreeLock() = default;
TreeLock::~TreeLock() { release(); }

TreeLock::Taken TreeLock::take(const std::filesystem::path& root) {
  release();
  m_leftBehind.clear();
  auto hold = std::make_unique<Hold>();
  hold->root = FileDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that may be written but not listed can only be opened as a path.
  if (!hold->root) hold->root = FileDescriptor(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!hold->root) return Taken::Unguarded;
  const std::string name(kLockFileName);
  // The holder before removes the file, still locked, as it ends: a lock is
  // ours, or another's, only on the file that still has the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    FileDescriptor file(
        ::openat(hold->root.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
    if (!file) break;
    bool busy = false;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      hold->locked = true;
    } else {
      busy = errno == EWOULDBLOCK;  // otherwise this file system has no locks
    }
    struct stat opened{};
    struct stat named{};
    if (::fstat(file.get(), &opened) != 0) {
      hold->locked = false;
      break;
    }
    if (::fstatat(hold->root.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      hold->locked = false;
      continue;
    }
    if (busy) return Taken::Busy;
    hold->file = std::move(file);
    break;
  }
  if (hold->file) {
    m_leftBehind = ReadRecord(hold->file.get());
    (void)::lseek(hold->file.get(), 0, SEEK_END);
    InstallPendingFileHandlers();
    if (hold->locked) {
      const SignalsHeld held;
      hold->slot = KeepPending(hold->root.get(), name, PendingKind::LockFile);
    }
  }
  const bool locked = hold->locked;
  m_hold = std::move(hold);
  return locked ? Taken::Yes : Taken::Unguarded;
}

std::error_code TreeLock::makeFolder(const std::filesystem::path& relative) {
  if (!m_hold) return std::make_error_code(std::errc::bad_file_descriptor);
  Hold& hold = *m_hold;
  std::string text = relative.generic_string();
  // Recorded first: a kill right after the folder is made must find it there.
  if (hold.file && !AppendAll(hold.file.get(), text + "\n")) return {errno, std::generic_category()};
  InstallPendingFileHandlers();
  const SignalsHeld held;
  if (::mkdirat(hold.root.get(), text.c_str(), 0777) != 0) {
    return errno == EEXIST ? std::error_code() : std::error_code(errno, std::generic_category());
  }
  const int slot = KeepPending(hold.root.get(), text, PendingKind::Folder);
  hold.made.push_back({std::move(text), slot});
  return {};
}

bool TreeLock::removeIfEmpty(const std::filesystem::path& relative) {
  return m_hold && ::unlinkat(m_hold->root.get(), relative.generic_string().c_str(), AT_REMOVEDIR) == 0;
}

void TreeLock::release() noexcept {
  if (!m_hold) return;
  Hold& hold = *m_hold;
  {
    const SignalsHeld held;
    for (auto folder = hold.made.rbegin(); folder != hold.made.rend(); ++folder) {
      ForgetPending(folder->slot);
      (void)::unlinkat(hold.root.get(), folder->relative.c_str(), AT_REMOVEDIR);
    }
    // Removed while it is still locked: a taker that opened it meanwhile
    // finds it has no name any more, and makes a new one.
    ForgetPending(hold.slot);
    if (hold.locked) (void)::unlinkat(hold.root.get(), std::string(kLockFileName).c_str(), 0);
  }
  m_hold.reset();
}

}  // namespace vostrel
