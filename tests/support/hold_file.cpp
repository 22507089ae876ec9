// vostrel-hold-file PATH: holds PATH open as an editor or a viewer does on
// Windows (others may read and write it, not delete or replace it), says
// "held" on stdout, and lets go when its stdin ends. tests/support/held_file.h
// starts it.

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: error %lu\n", ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char piece[64];
  while (std::fread(piece, 1, sizeof piece, stdin) > 0) {
  }
  ::CloseHandle(file);
  return 0;
}
