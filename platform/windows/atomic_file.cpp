#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/windows/handle.h"

namespace vostrel {

namespace detail {
bool g_tryUnnamedTemporary = true;  // Windows has no unnamed files: always named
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

// The texts POSIX gives for the same failures, so that a message reads the
// same on both systems; the system's own text for the rest.
std::string Problem(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "it is open in another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return "Invalid file name";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string problem = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!problem.empty() && (problem.back() == '\n' || problem.back() == '\r' || problem.back() == ' ' ||
                              problem.back() == '.')) {
    problem.pop_back();
  }
  return problem.empty() ? "Windows error " + std::to_string(error) : problem;
}

// Why `target` could not be replaced: another program holding it open is
// named as such, whatever code the move failed with.
std::string ReplaceProblem(const std::wstring& target, DWORD error) {
  const Handle probe(::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!probe && ::GetLastError() == ERROR_SHARING_VIOLATION) return Problem(ERROR_SHARING_VIOLATION);
  return Problem(error);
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
    if (lookError != ERROR_FILE_NOT_FOUND) return Problem(lookError);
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
    if (!::GetFileInformationByHandle(look.get(), &info)) return Problem(::GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder, not a regular file";
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return "Permission denied (the file is read-only)";
    save.attributes = info.dwFileAttributes;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      std::wstring resolved(MAX_PATH, L'\0');
      for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(look.get(), resolved.data(),
                                                         static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return Problem(::GetLastError());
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
    if (!probe) return Problem(::GetLastError());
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
      if (error == ERROR_ACCESS_DENIED) return "its folder cannot be written: " + Problem(error);
      return Problem(error);
    }
    save.file = std::move(created);
    save.temporary = candidate;
    save.slot = KeepPending(candidate);
    return {};
  }
  return Problem(ERROR_FILE_EXISTS);
}

std::string AtomicFile::write(const void* data, std::size_t size) {
  if (!isOpen()) return m_problem.empty() ? "the file is not open" : m_problem;
  if (!WriteAll(m_save->file.get(), static_cast<const char*>(data), size)) return fail(Problem(::GetLastError()));
  return {};
}

std::string AtomicFile::commit() {
  if (!isOpen()) return m_problem.empty() ? "the file is not open" : m_problem;
  Save& save = *m_save;
  if (!::FlushFileBuffers(save.file.get())) return fail(Problem(::GetLastError()));
  if (!save.file.reset()) return fail(Problem(::GetLastError()));
  if (save.replaces) {
    // Hidden, system, not indexed: what the old file was, the new one is.
    const DWORD kept = save.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept != 0 && !::SetFileAttributesW(save.temporary.c_str(), kept)) return fail(Problem(::GetLastError()));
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
    return fail(save.replaces ? ReplaceProblem(save.target, moveError) : Problem(moveError));
  }
  m_save.reset();
  return {};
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

}  // namespace vostrel
