#pragma once
// Named temporary files, and folders made for them, pending while a signal
// may end the program.
//
// Ctrl+C (SIGINT), kill (SIGTERM), a closed terminal or a dropped ssh session
// (SIGHUP) and Ctrl+\ (SIGQUIT) end the program unless it handles them; the
// handlers remove the pending files first, then the pending folders that are
// empty (deepest first), then the pending lock files. They may only touch
// what is safe in a signal handler: a table of folder descriptors and names
// that grows (before use, never inside a handler) and atomic states.

#include <signal.h>

#include <cstddef>
#include <string>

namespace vostrel {

// A name kept for the handlers has fewer bytes than this: room for two names
// of a file system's longest, joined by '/'.
inline constexpr std::size_t kPendingNameSize = 2 * 256;

enum class PendingKind {
  File,      // removed
  Folder,    // removed when empty, after every file
  LockFile,  // removed last, once nothing it guards is left
};

// Installs the handlers, once per process.
void InstallPendingFileHandlers();

// Keeps `name` (relative to `folder`, a descriptor) for the handlers to
// remove; returns the slot, or -1 when the name is too long or no memory is
// left for the table (the save goes on, unguarded).
int KeepPending(int folder, const std::string& name, PendingKind kind = PendingKind::File);

// Frees the slot; true when a signal handler had removed the file meanwhile.
bool ForgetPending(int& slot);

// True when a signal handler has removed the file of `slot`.
bool WasRemoved(int slot);

// Holds those signals back while a name is created or removed together with
// its slot, so that a handler never sees one without the other.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t m_before;
};

}  // namespace vostrel
