// Opening, reading and telling files apart on Windows (platform/open_file.h).
#include "platform/open_file.h"

#include <cerrno>
#include <utility>

#include "platform/windows/error.h"

namespace vostrel::detail {

namespace {

// ReadFile takes a 32-bit count: a gigabyte at a time.
DWORD ReadCount(std::size_t count) {
  return count < (DWORD{1} << 30) ? static_cast<DWORD>(count) : (DWORD{1} << 30);
}

// errno as POSIX would have set it for the last Windows error, and -1.
std::ptrdiff_t Failed() {
  errno = static_cast<int>(ConditionOf(::GetLastError()));  // never EINTR: nothing to retry
  return -1;
}

}  // namespace

std::ptrdiff_t SystemRead(NativeFile file, void* buffer, std::size_t count) {
  DWORD got = 0;
  if (!::ReadFile(file, buffer, ReadCount(count), &got, nullptr)) return Failed();
  return static_cast<std::ptrdiff_t>(got);
}
ReadCall g_readCall = SystemRead;

namespace {

std::error_code SystemError() { return std::make_error_code(ConditionOf(::GetLastError())); }

// What the system said about a path that would not open. A folder does not
// open as a file: being one is the whole answer, as on POSIX.
std::error_code UnopenedError(const std::filesystem::path& path, ReadStatus status, std::error_code said) {
  if (status == ReadStatus::Folder) return {};
  if (HasOverlongName(path)) return std::make_error_code(std::errc::filename_too_long);
  return said;
}

// Why a path could not be opened, as far as it can be looked at.
ReadStatus StatusOfUnopened(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ReadStatus::NotFound;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ReadStatus::Folder : ReadStatus::CannotRead;
}

}  // namespace

ReadResult OpenToRead(const std::filesystem::path& path, std::uint64_t limit, OwnedFile& file) {
  // Others may go on reading, writing, renaming or deleting it meanwhile, as on
  // POSIX. A folder does not open without backup semantics: it is told apart
  // below.
  Handle opened(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!opened) {
    const std::error_code said = SystemError();  // before the look below asks the system again
    const ReadStatus status = StatusOfUnopened(path);
    return {status, 0, UnopenedError(path, status, said)};
  }
  // A console, NUL, a serial port or a pipe could wait for ever or never end.
  if (::GetFileType(opened.get()) != FILE_TYPE_DISK) return {ReadStatus::NotRegularFile, 0, {}};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(opened.get(), &info)) return {ReadStatus::CannotRead, 0, SystemError()};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {ReadStatus::Folder, 0, {}};

  const ReadResult sized = SizeWithinLimit((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, limit);
  if (sized.status == ReadStatus::Read) file = std::move(opened);
  return sized;
}

std::ptrdiff_t ReadAt(NativeFile file, void* buffer, std::size_t count, std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(file, buffer, ReadCount(count), &got, &where)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return Failed();
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool IdentityOf(NativeFile file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
    errno = static_cast<int>(ConditionOf(::GetLastError()));
    return false;
  }
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  identity.modified = times.LastWriteTime.QuadPart;
  identity.changed = times.ChangeTime.QuadPart;
  return true;
}

bool IdentityOf(const std::filesystem::path& path, FileIdentity& identity) {
  // Attributes only: the look must not be refused while another program has
  // the file open.
  const Handle look(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return look && IdentityOf(look.get(), identity);
}

}  // namespace vostrel::detail
