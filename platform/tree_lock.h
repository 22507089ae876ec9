#pragma once
// One update at a time in a folder tree, and the folders it makes there.
//
//   TreeLock lock;
//   if (lock.take(root) == TreeLock::Taken::Busy) ...      // another holds the tree
//   for (const auto& folder : lock.leftBehind()) ...       // lock.removeIfEmpty(folder)
//   std::error_code error = lock.makeFolder("K750");        // then "K750/R1"
//   lock.release();                                         // or the destructor
//
// The lock is a file in the tree's root, kLockFileName, held by the system
// for the taker (POSIX: flock; Windows: the file opened without sharing), so
// that it goes with the process however it ends. Another taker, in this
// process or another, is told the tree is busy; it does not wait, since an
// update can take minutes. Where the file system has no locks, or the file
// cannot be made, the holder goes on unguarded.
//
// The file also records the folders made (relative paths, one a line,
// UTF-8) before each is made. Those the holder made and that are empty go
// again: at release, and (POSIX) when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends
// the program, after its pending temporary files. The file goes at release,
// and with such a signal. After a kill (SIGKILL, Task Manager, a power cut,
// and on Windows Ctrl+C) the file stays with its record, and the next taker
// finds there the folders it may remove when empty (leftBehind). Nothing
// removes a folder that holds anything.

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace vostrel {

inline constexpr std::string_view kLockFileName = ".vostrel-lock";

// The folders a lock file's record names: its lines (UTF-8), empty ones left
// out. Both systems' locks read their record with it.
[[nodiscard]] std::vector<std::filesystem::path> RecordedFolders(std::string_view record);

class TreeLock {
 public:
  enum class Taken {
    Yes,        // held until release
    Busy,       // another holder has the tree: nothing was done
    Unguarded,  // no lock to be had here: the taker goes on without one
  };

  TreeLock();
  ~TreeLock();  // releases
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;

  // Takes the lock of the tree at `root`, a folder that exists (a lock held
  // already is released first).
  [[nodiscard]] Taken take(const std::filesystem::path& root);
  // The folders an earlier holder recorded and did not remove, relative to
  // the root, in the order made; as written, so not to be trusted as safe.
  [[nodiscard]] const std::vector<std::filesystem::path>& leftBehind() const noexcept { return m_leftBehind; }
  // Records `relative` (under the root; its parent exists) and makes it. A
  // folder that is there already is not made, and no error.
  [[nodiscard]] std::error_code makeFolder(const std::filesystem::path& relative);
  // Removes the folder `relative` when it is empty; true when it was.
  bool removeIfEmpty(const std::filesystem::path& relative);
  // Removes the empty folders this holder made, deepest first, then the lock
  // file, and lets go of the tree.
  void release() noexcept;

 private:
  // The hold as the system keeps it; platform/posix and platform/windows
  // each define it.
  struct Hold;

  std::unique_ptr<Hold> m_hold;
  std::vector<std::filesystem::path> m_leftBehind;
};

}  // namespace vostrel
