#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/windows/error.h"
#include "platform/windows/handle.h"

namespace vostrel {

namespace detail {
bool g_tryUnnamedTemporary = true;  // Windows has no unnamed files: always named
bool g_copyInsideSystem = true;     // Windows copies an open file's bytes through a buffer: always
}  // namespace detail

namespace {

// --- Temporary files pending while Ctrl+C may end the program ---
//
// The console runs its handler on a thread of its own, so a lock is enough.
// The temporary file is open with FILE_SHARE_DELETE: the handler's delete
// takes effect at once for a closed file, or when the process ends.

std::mutex g_pendingLock;
std::map<int, std::wstring> g_pending;  // slot -> path; removed by the handler when Ctrl+C came
std::map<int, bool> g_removed;
int g_nextSlot = 0;

BOOL WINAPI RemovePendingFiles(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    const std::lock_guard lock(g_pendingLock);
    for (const auto& [slot, path] : g_pending) {
      if (!g_removed[slot]) g_removed[slot] = ::DeleteFileW(path.c_str()) != 0;
    }
  }
  return FALSE;  // the next handler, in the end the system's: the program ends
}

void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(RemovePendingFiles, TRUE); });
}

int KeepPending(const std::wstring& path) {
  const std::lock_guard lock(g_pendingLock);
  const int slot = g_nextSlot++;
  g_pending[slot] = path;
  g_removed[slot] = false;
  return slot;
}

// Frees the slot; true when the handler had removed the file meanwhile.
bool ForgetPending(int& slot) {
  if (slot < 0) return false;
  const std::lock_guard lock(g_pendingLock);
  const bool removed = g_removed[slot];
  g_pending.erase(slot);
  g_removed.erase(slot);
  slot = -1;
  return removed;
}

// --- Small pieces ---

// Why `target` could not be replaced: another program holding it open is
// named as such, whatever code the move failed with.
DWORD ReplaceError(const std::wstring& target, DWORD error) {
  const Handle probe(::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!probe && ::GetLastError() == ERROR_SHARING_VIOLATION) return ERROR_SHARING_VIOLATION;
  return error;
}

// A short name that no other file in the folder is likely to have.
std::wstring TemporaryName() {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  const std::uint64_t value = (std::uint64_t{::GetCurrentProcessId()} << 32) ^
                              static_cast<std::uint64_t>(now.QuadPart) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  wchar_t name[32];
  std::swprintf(name, std::size(name), L".vostrel-%012llx", static_cast<unsigned long long>(value & 0xFFFFFFFFFFFFull));
  return name;
}

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD piece = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : (DWORD{1} << 30);
    DWORD written = 0;
    if (!::WriteFile(file, data, piece, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Where the next ReadFile or WriteFile on a file goes.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

bool WriteAllAt(HANDLE file, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const DWORD piece = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : (DWORD{1} << 30);
    OVERLAPPED where = At(offset);
    DWORD written = 0;
    if (!::WriteFile(file, data, piece, &written, &where)) return false;
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

// Copies the `count` bytes of `from` from `offset` on to `to` at the same
// offset; ERROR_SUCCESS or the system's error. Fewer bytes go when `from`
// ends sooner.
DWORD CopyFileBytes(HANDLE from, HANDLE to, std::uint64_t offset, std::uint64_t count) {
  constexpr DWORD kBuffer = DWORD{1} << 20;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBuffer]);
  if (!buffer && count > 0) return ERROR_NOT_ENOUGH_MEMORY;
  for (std::uint64_t copied = 0; copied < count;) {
    const auto piece = static_cast<DWORD>(std::min<std::uint64_t>(count - copied, kBuffer));
    OVERLAPPED where = At(offset + copied);
    DWORD got = 0;
    if (!::ReadFile(from, buffer.get(), piece, &got, &where)) {
      const DWORD error = ::GetLastError();
      return error == ERROR_HANDLE_EOF ? ERROR_SUCCESS : error;
    }
    if (got == 0) break;
    if (!WriteAllAt(to, buffer.get(), got, offset + copied)) return ::GetLastError();
    copied += got;
  }
  return ERROR_SUCCESS;
}

}  // namespace

struct AtomicFile::Save {
  Handle file;             // the temporary file, open until commit
  std::wstring target;     // the file replaced, a link followed
  std::wstring temporary;  // the temporary file's path beside it
  int slot = -1;           // where temporary is kept for the console handler
  bool replaces = false;   // the target exists: its attributes carry over
  DWORD attributes = 0;
};

AtomicFile::AtomicFile() = default;
AtomicFile::~AtomicFile() { abort(); }

bool AtomicFile::unnamed() const noexcept { return false; }

std::string AtomicFile::start(const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(target, ec);
  if (ec || !file.has_filename()) return "no file name given";

  // Looked at through a handle: a link is followed to the file it names (which
  // is replaced, the link stays), and devices such as NUL or CON show as such.
  const Handle look(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const DWORD lookError = look ? ERROR_SUCCESS : ::GetLastError();
  m_save = std::make_unique<Save>();
  Save& save = *m_save;
  save.replaces = static_cast<bool>(look);
  if (!look) {
    const DWORD linkAttributes = ::GetFileAttributesW(file.c_str());
    if (linkAttributes != INVALID_FILE_ATTRIBUTES && (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return "it is a symbolic link to a file that does not exist";
    }
    if (HasOverlongName(file)) return systemProblem(ERROR_FILENAME_EXCED_RANGE);
    if (lookError != ERROR_FILE_NOT_FOUND) return systemProblem(lookError);
  } else {
    switch (::GetFileType(look.get())) {
      case FILE_TYPE_DISK:
        break;
      case FILE_TYPE_PIPE:
        return "it is a named pipe, not a regular file";
      default:
        return "it is a device, not a regular file";
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(look.get(), &info)) return systemProblem(::GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder, not a regular file";
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return "Permission denied (the file is read-only)";
    save.attributes = info.dwFileAttributes;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      std::wstring resolved(MAX_PATH, L'\0');
      for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(look.get(), resolved.data(),
                                                         static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return systemProblem(::GetLastError());
        if (length < resolved.size()) {
          resolved.resize(length);
          break;
        }
        resolved.resize(length + 1);
      }
      file = resolved;
    }
    // A file that another program holds open without letting it be deleted
    // cannot be replaced: said now rather than after every byte is written.
    const Handle probe(::CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!probe) return systemProblem(::GetLastError());
  }

  save.target = file.wstring();
  InstallHandlerOnce();
  const std::filesystem::path folder = file.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = (folder / TemporaryName()).wstring();
    Handle created(::CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!created) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      if (error == ERROR_ACCESS_DENIED) return "its folder cannot be written: " + systemProblem(error);
      return systemProblem(error);
    }
    save.file = std::move(created);
    save.temporary = candidate;
    save.slot = KeepPending(candidate);
    return {};
  }
  return systemProblem(ERROR_FILE_EXISTS);
}

std::string AtomicFile::writable() {
  if (!isOpen()) return m_problem.empty() ? "the file is not open" : m_problem;
  return {};
}

std::string AtomicFile::write(const void* data, std::size_t size) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  if (!WriteAll(m_save->file.get(), static_cast<const char*>(data), size)) return fail(systemProblem(::GetLastError()));
  return {};
}

std::string AtomicFile::copy(const SourceFile& source, std::uint64_t offset, std::uint64_t count) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  if (const DWORD error = CopyFileBytes(source.native(), m_save->file.get(), offset, count); error != ERROR_SUCCESS) {
    return fail(systemProblem(static_cast<int>(error)));
  }
  return {};
}

std::string AtomicFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  if (!WriteAllAt(m_save->file.get(), static_cast<const char*>(data), size, offset)) {
    return fail(systemProblem(::GetLastError()));
  }
  return {};
}

std::string AtomicFile::resize(std::uint64_t size) {
  if (std::string problem = writable(); !problem.empty()) return problem;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(m_save->file.get(), FileEndOfFileInfo, &end, sizeof end)) {
    return fail(systemProblem(::GetLastError()));
  }
  return {};
}

std::string AtomicFile::commit(Flush) {
  if (!isOpen()) return m_problem.empty() ? "the file is not open" : m_problem;
  Save& save = *m_save;
  // Flushed whatever the caller asked: FlushFileSystem cannot do it later.
  if (!::FlushFileBuffers(save.file.get())) return fail(systemProblem(::GetLastError()));
  if (!save.file.reset()) return fail(systemProblem(::GetLastError()));
  if (save.replaces) {
    // Hidden, system, not indexed: what the old file was, the new one is.
    const DWORD kept = save.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept != 0 && !::SetFileAttributesW(save.temporary.c_str(), kept)) return fail(systemProblem(::GetLastError()));
  }
  // The handler waits for the move, so the file is either moved or removed.
  bool interrupted = false;
  DWORD moveError = ERROR_SUCCESS;
  {
    const std::lock_guard lock(g_pendingLock);
    if (g_removed[save.slot]) {
      interrupted = true;
    } else if (!::MoveFileExW(save.temporary.c_str(), save.target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      moveError = ::GetLastError();
    } else {
      g_pending.erase(save.slot);
      g_removed.erase(save.slot);
      save.slot = -1;
      save.temporary.clear();
    }
  }
  if (interrupted) return fail("the save was interrupted");
  if (moveError != ERROR_SUCCESS) {
    return fail(systemProblem(static_cast<int>(save.replaces ? ReplaceError(save.target, moveError) : moveError)));
  }
  m_save.reset();
  return {};
}

std::string AtomicFile::systemProblem(int error) {
  const auto code = static_cast<DWORD>(error);
  m_error = std::make_error_code(ConditionOf(code));
  return TextOf(code);
}

void AtomicFile::abort() noexcept {
  if (!m_save) return;
  Save& save = *m_save;
  save.file.reset();
  if (!save.temporary.empty()) {
    if (!ForgetPending(save.slot)) ::DeleteFileW(save.temporary.c_str());
    save.temporary.clear();
  }
  m_save.reset();
}

// Flushing a whole volume needs an administrator's rights; every commit has
// flushed its own file and moved it with write-through instead.
std::string FlushFileSystem(const std::filesystem::path&) { return {}; }

}  // namespace vostrel
