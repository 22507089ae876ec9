#include "platform/file_reader.h"

#include <cerrno>
#include <utility>

#include "platform/windows/error.h"
#include "platform/windows/open_to_read.h"

namespace vostrel {

namespace detail {
std::ptrdiff_t SystemRead(NativeFile file, void* buffer, std::size_t count) {
  // ReadFile takes a 32-bit count: a gigabyte at a time.
  const DWORD wanted = count < (DWORD{1} << 30) ? static_cast<DWORD>(count) : (DWORD{1} << 30);
  DWORD got = 0;
  if (!::ReadFile(file, buffer, wanted, &got, nullptr)) {
    errno = static_cast<int>(ConditionOf(::GetLastError()));  // never EINTR: nothing to retry
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}
ReadCall g_readCall = SystemRead;
}  // namespace detail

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

namespace detail {

ReadResult OpenToRead(const std::filesystem::path& path, std::uint64_t limit, Handle& file) {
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

}  // namespace detail

ReadResult ReadWholeFile(const std::filesystem::path& path, std::uint64_t limit, const ReadBuffer& buffer) {
  Handle file;
  const ReadResult opened = detail::OpenToRead(path, limit, file);
  if (opened.status != ReadStatus::Read) return opened;
  return detail::ReadOpenFile(file.get(), opened.size, buffer);
}

}  // namespace vostrel
