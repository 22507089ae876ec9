#pragma once
// A big file that takes no disk space: for the refusal of files too large to load.

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>

namespace vostrel::test {

// Makes `path` a file of `size` zero bytes, sparse; false when it could not.
inline bool MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
#ifdef _WIN32
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD unused = 0;
  // Without this NTFS would give the file real clusters; a file system without
  // sparse files refuses it, and the file is then merely big.
  ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool made = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
  return ::CloseHandle(file) && made;
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  return ::close(fd) == 0 && made;
#endif
}

}  // namespace vostrel::test
