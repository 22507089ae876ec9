#include "platform/posix/pending_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

namespace vostrel {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

enum SlotState : int { kFree, kFilling, kPending, kRemoving, kRemoved };

struct PendingFile {
  std::atomic<int> state{kFree};
  PendingKind kind = PendingKind::File;
  int folder = -1;
  char name[kPendingNameSize] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

// The table is a chain of blocks. A handler may run at any moment, on any
// thread, while another thread adds a block; it stays safe because:
// - a block is made and filled in ordinary code, outside any handler, and
//   only then published, with one atomic store of its address (release; the
//   handler loads it with acquire), so a handler sees either no block or a
//   whole one;
// - a block is never freed, so no address a handler holds goes stale (the
//   table is as large as the most saves ever pending at once, and slots are
//   used again);
// - a handler only loads atomics, reads names, and calls unlinkat, which is
//   async-signal-safe: no lock, no allocation.
// So there is no limit on how many files are pending at once.
constexpr std::size_t kBlockSlots = 32;

struct Block {
  PendingFile slots[kBlockSlots];
  std::atomic<Block*> next{nullptr};
};
static_assert(std::atomic<Block*>::is_always_lock_free);

Block g_first;
struct sigaction g_previous[std::size(kSignals)];

// Calls `each` with every slot, in slot order.
template <typename Each>
void ForEachSlot(Each&& each) {
  for (Block* block = &g_first; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
    for (PendingFile& file : block->slots) each(file);
  }
}

PendingFile* SlotAt(int slot) {
  if (slot < 0) return nullptr;
  Block* block = &g_first;
  for (int i = slot / static_cast<int>(kBlockSlots); i > 0 && block != nullptr; --i) {
    block = block->next.load(std::memory_order_acquire);
  }
  return block == nullptr ? nullptr : &block->slots[static_cast<std::size_t>(slot) % kBlockSlots];
}

void RemoveSlot(PendingFile& file, PendingKind kind) {
  if (file.kind != kind) return;
  int expected = kPending;
  if (file.state.compare_exchange_strong(expected, kRemoved)) ::unlinkat(file.folder, file.name, 0);
}

// True when an empty folder was removed.
bool RemoveFolderIfEmpty(PendingFile& file) {
  if (file.kind != PendingKind::Folder) return false;
  int expected = kPending;
  if (!file.state.compare_exchange_strong(expected, kRemoving)) return false;
  const bool removed = ::unlinkat(file.folder, file.name, AT_REMOVEDIR) == 0;
  // One that holds something stays pending; one forgotten meanwhile stays free.
  expected = kRemoving;
  file.state.compare_exchange_strong(expected, removed ? kRemoved : kPending);
  return removed;
}

void RemovePendingFiles(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  ForEachSlot([](PendingFile& file) { RemoveSlot(file, PendingKind::File); });
  // A folder is empty only once the folders in it are gone: again until a
  // round removes none.
  for (bool removedOne = true; removedOne;) {
    removedOne = false;
    ForEachSlot([&](PendingFile& file) { removedOne = RemoveFolderIfEmpty(file) || removedOne; });
  }
  ForEachSlot([](PendingFile& file) { RemoveSlot(file, PendingKind::LockFile); });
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

int KeepPending(int folder, const std::string& name, PendingKind kind) {
  if (name.size() >= kPendingNameSize) return -1;
  int slot = 0;
  for (Block* block = &g_first;;) {
    for (PendingFile& file : block->slots) {
      int expected = kFree;
      if (file.state.compare_exchange_strong(expected, kFilling)) {
        file.kind = kind;
        file.folder = folder;
        std::memcpy(file.name, name.c_str(), name.size() + 1);
        file.state.store(kPending);
        return slot;
      }
      ++slot;
    }
    Block* next = block->next.load(std::memory_order_acquire);
    if (next == nullptr) {
      auto* grown = new (std::nothrow) Block;
      if (grown == nullptr) return -1;
      // Another thread may have added one meanwhile: then that one is used.
      if (block->next.compare_exchange_strong(next, grown, std::memory_order_acq_rel)) {
        next = grown;
      } else {
        delete grown;
      }
    }
    block = next;
  }
}

bool ForgetPending(int& slot) {
  PendingFile* const file = SlotAt(slot);
  slot = -1;
  if (file == nullptr) return false;
  return file->state.exchange(kFree) == kRemoved;
}

bool WasRemoved(int slot) {
  const PendingFile* const file = SlotAt(slot);
  return file != nullptr && file->state.load() == kRemoved;
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kSignals) sigaddset(&held, signal);
  ::pthread_sigmask(SIG_BLOCK, &held, &m_before);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }

}  // namespace vostrel
