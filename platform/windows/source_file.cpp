/*
 * Opens a file for reading by offset and remembers what identified it at opening: volume, file
 * index, size and the write and change times. Later checks use that identity to tell whether the
 * file is still the same one. open builds a fresh Open record and moves it into m_open only after
 * the file has opened and its identity has been read, so a failure leaves the object closed with
 * size 0. readAt reads through the held handle in pieces and records in m_error any error other
 * than end of file. unchanged compares two things against the saved identity: the held handle, and
 * a new handle opened on the stored absolute path.
 */
#include "platform/source_file.h"

#include <utility>

#include "platform/windows/error.h"
#include "platform/windows/open_to_read.h"

namespace vostrel {

namespace {

// What tells one file, as it was at one moment, from another.
struct Identity {
  // The volume serial and the 64-bit file index together name the file; size and the two times
  // tell whether its content or metadata moved since.
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // 100 ns units
  std::int64_t changed = 0;   // 100 ns units
  // Defaulted equality compares all five fields, so a difference in any one counts as a different
  // file.
  friend bool operator==(const Identity&, const Identity&) = default;
};

// Fills identity from two queries on the handle. If either query fails it returns false before any
// assignment, leaving identity untouched, with the cause in GetLastError.
bool IdentityOf(HANDLE file, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
    return false;
  }
  identity.volume = info.dwVolumeSerialNumber;
  // Index and size each come as two 32-bit halves joined as high << 32 | low: high 1 and low 5
  // give 0x100000005.
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  identity.modified = times.LastWriteTime.QuadPart;
  identity.changed = times.ChangeTime.QuadPart;
  return true;
}

}  // namespace

struct SourceFile::Open {
  Handle file;
  std::filesystem::path path;  // absolute: the working folder may change
  Identity identity;
};

SourceFile::SourceFile() = default;
SourceFile::~SourceFile() = default;
SourceFile::SourceFile(SourceFile&&) noexcept = default;
SourceFile& SourceFile::operator=(SourceFile&&) noexcept = default;

void SourceFile::close() noexcept { m_open.reset(); }

detail::NativeFile SourceFile::native() const noexcept { return m_open ? m_open->file.get() : nullptr; }

// Every piece of state is reset before anything can fail, so an early return leaves no trace of an
// earlier open.
ReadResult SourceFile::open(const std::filesystem::path& path, std::uint64_t limit) {
  m_open.reset();
  m_size = 0;
  m_error.clear();
  auto open = std::make_unique<Open>();
  ReadResult result = detail::OpenToRead(path, limit, open->file);
  if (result.status != ReadStatus::Read) return result;
  // The identity is read from the handle just opened, so it describes what was actually opened
  // rather than what the path may name later.
  if (!IdentityOf(open->file.get(), open->identity)) {
    return {ReadStatus::CannotRead, 0, std::make_error_code(ConditionOf(::GetLastError()))};
  }
  std::error_code ignored;
  open->path = std::filesystem::absolute(path, ignored);
  m_size = open->identity.size;
  m_open = std::move(open);
  result.size = static_cast<std::size_t>(m_size);
  return result;
}

// Reads count bytes starting at offset, looping because one ReadFile may return fewer bytes than
// asked. Returns the number read, which falls short when the file ends, the object is closed or a
// read fails.
std::size_t SourceFile::readAt(std::uint64_t offset, void* out, std::size_t count) noexcept {
  std::size_t done = 0;
  while (m_open && done < count) {
    // The offset goes in the OVERLAPPED record, so each read names its own position instead of
    // relying on a position kept on the handle.
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = count - done;
    // Each call asks for at most 2^30 bytes so the count fits a DWORD: with 3 GiB left, the loop
    // makes three reads of 1 GiB each.
    const DWORD wanted = left < (DWORD{1} << 30) ? static_cast<DWORD>(left) : (DWORD{1} << 30);
    DWORD got = 0;
    if (!::ReadFile(m_open->file.get(), static_cast<char*>(out) + done, wanted, &got, &where)) {
      const DWORD error = ::GetLastError();
      // End of file is not recorded as an error; the loop simply stops with what it has.
      if (error != ERROR_HANDLE_EOF) m_error = std::make_error_code(ConditionOf(error));
      break;
    }
    if (got == 0) break;  // the file ends here now
    done += got;
  }
  return done;
}

// True only when two checks pass: the held handle still reports the saved identity, and the path,
// opened afresh, names a file with that same identity. A file that was replaced, grown or touched
// fails one of the two.
bool SourceFile::unchanged() const {
  if (!m_open) return false;
  Identity open;
  Identity named;
  // Opened for attributes only and with all sharing allowed, so the lookup works even while others
  // hold the file open.
  const Handle look(::CreateFileW(m_open->path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return IdentityOf(m_open->file.get(), open) && open == m_open->identity && look && IdentityOf(look.get(), named) &&
         named == m_open->identity;
}

}  // namespace vostrel
