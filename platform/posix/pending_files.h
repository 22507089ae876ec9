#pragma once
// Named temporary files pending while a signal may end the program.
//
// Ctrl+C (SIGINT), kill (SIGTERM), a closed terminal or a dropped ssh session
// (SIGHUP) and Ctrl+\ (SIGQUIT) end the program unless it handles them; the
// handlers remove the named temporary files first. They may only touch what
// is safe in a signal handler: a fixed table of folder descriptors and short
// names, and atomic states.

#include <signal.h>

#include <cstddef>
#include <string>

namespace vostrel {

// A name kept for the handlers has fewer bytes than this.
inline constexpr std::size_t kPendingNameSize = 32;

// Installs the handlers, once per process.
void InstallPendingFileHandlers();

// Keeps `name` in `folder` (a descriptor) for the handlers to remove; returns
// the slot, or -1 when the table is full (the save goes on, unguarded).
int KeepPending(int folder, const std::string& name);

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
