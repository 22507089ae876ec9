/*
 * Guards a folder tree with a lock file at its root, held open without sharing, so a second taker
 * meets a sharing violation and gets Busy. Each folder made through the lock is first appended as
 * a line to that file and only then created. release removes the made folders in reverse order,
 * which succeeds only for empty ones, and marks the lock file for deletion. take reads what an
 * earlier holder recorded into m_leftBehind before moving to the end of the file, so a holder that
 * ended without releasing leaves its folders listed for the next one.
 */
#include "platform/tree_lock.h"

#include <string>
#include <utility>

#include "platform/utf8_path.h"
#include "platform/windows/handle.h"

namespace vostrel {

namespace {

// A record larger than this is not the program's: it is not read.
constexpr LONGLONG kLargestRecord = LONGLONG{1} << 20;

// A failed size query or an oversized file gives no folders at all. A failed read gives
// RecordedFolders an empty text.
std::vector<std::filesystem::path> ReadRecord(HANDLE file) {
  std::vector<std::filesystem::path> folders;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || size.QuadPart > kLargestRecord) return folders;
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!text.empty() && !::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
  text.resize(got);
  return RecordedFolders(text);
}

}  // namespace

struct TreeLock::Hold {
  std::filesystem::path root;
  Handle file;  // opened without sharing: the lock itself; empty when none could be had
  std::vector<std::filesystem::path> made;
};

TreeLock::TreeLock() = default;
TreeLock::~TreeLock() { release(); }

TreeLock::Taken TreeLock::take(const std::filesystem::path& root) {
  release();
  m_leftBehind.clear();
  auto hold = std::make_unique<Hold>();
  hold->root = root;
  const std::filesystem::path path = root / PathFromUtf8(kLockFileName);
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  // Any failure other than a sharing violation still holds the tree, only without a lock file, and
  // makeFolder then creates folders without recording them.
  if (!file) {
    if (::GetLastError() == ERROR_SHARING_VIOLATION) return Taken::Busy;
    m_hold = std::move(hold);
    return Taken::Unguarded;
  }
  m_leftBehind = ReadRecord(file.get());
  LARGE_INTEGER end{};
  ::SetFilePointerEx(file.get(), end, nullptr, FILE_END);
  hold->file = std::move(file);
  m_hold = std::move(hold);
  return Taken::Yes;
}

std::error_code TreeLock::makeFolder(const std::filesystem::path& relative) {
  if (!m_hold) return std::make_error_code(std::errc::bad_file_descriptor);
  Hold& hold = *m_hold;
  // Recorded first: a kill right after the folder is made must find it there.
  if (hold.file) {
    const std::u8string generic = relative.generic_u8string();
    const std::string line = std::string(generic.begin(), generic.end()) + "\n";
    DWORD written = 0;
    if (!::WriteFile(hold.file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
      return {static_cast<int>(::GetLastError()), std::system_category()};
    }
  }
  std::error_code error;
  // Only folders this call actually created are listed for release; a folder that already existed
  // stays in place.
  if (std::filesystem::create_directory(hold.root / relative, error)) hold.made.push_back(relative);
  return error;
}

bool TreeLock::removeIfEmpty(const std::filesystem::path& relative) {
  return m_hold && ::RemoveDirectoryW((m_hold->root / relative).c_str()) != 0;
}

void TreeLock::release() noexcept {
  if (!m_hold) return;
  Hold& hold = *m_hold;
  // Walking the list in reverse removes children before their parents, since a parent is not empty
  // until its children are gone.
  for (auto folder = hold.made.rbegin(); folder != hold.made.rend(); ++folder) {
    (void)::RemoveDirectoryW((hold.root / *folder).c_str());
  }
  if (hold.file) {
    // Deleted as the handle closes, so that no other taker opens it between.
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    (void)::SetFileInformationByHandle(hold.file.get(), FileDispositionInfo, &gone, sizeof gone);
  }
  m_hold.reset();
}

}  // namespace vostrel
