#include "platform/posix/pending_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>

namespace vostrel {

namespace {

constexpr std::size_t kPendingSlots = 32;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

enum SlotState : int { kFree, kFilling, kPending, kRemoved };

struct PendingFile {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[kPendingNameSize] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

PendingFile g_pending[kPendingSlots];
struct sigaction g_previous[std::size(kSignals)];

void RemovePendingFiles(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  for (PendingFile& file : g_pending) {
    int expected = kPending;
    if (file.state.compare_exchange_strong(expected, kRemoved)) ::unlinkat(file.folder, file.name, 0);
  }
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != signal) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
      previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
    } else {
      // The default action, as if we had never been here: the program ends.
      ::sigaction(signal, &previous, nullptr);
      ::raise(signal);
    }
  }
  errno = savedErrno;
}

}  // namespace

void InstallPendingFileHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction current{};
      if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
      // A signal the program ignores stays ignored.
      if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
      g_previous[i] = current;
      struct sigaction ours{};
      ours.sa_sigaction = RemovePendingFiles;
      ours.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&ours.sa_mask);
      ::sigaction(kSignals[i], &ours, nullptr);
    }
  });
}

int KeepPending(int folder, const std::string& name) {
  if (name.size() >= kPendingNameSize) return -1;
  for (std::size_t i = 0; i < kPendingSlots; ++i) {
    int expected = kFree;
    if (!g_pending[i].state.compare_exchange_strong(expected, kFilling)) continue;
    g_pending[i].folder = folder;
    std::memcpy(g_pending[i].name, name.c_str(), name.size() + 1);
    g_pending[i].state.store(kPending);
    return static_cast<int>(i);
  }
  return -1;
}

bool ForgetPending(int& slot) {
  if (slot < 0) return false;
  const int was = g_pending[slot].state.exchange(kFree);
  slot = -1;
  return was == kRemoved;
}

bool WasRemoved(int slot) { return slot >= 0 && g_pending[slot].state.load() == kRemoved; }

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kSignals) sigaddset(&held, signal);
  ::pthread_sigmask(SIG_BLOCK, &held, &m_before);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }

}  // namespace vostrel
