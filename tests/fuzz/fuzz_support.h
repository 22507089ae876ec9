#pragma once
// What the fuzz targets share: a failed property traps, boxes go nowhere, and
// files are written into one temporary folder made once and removed at exit.

#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "text/message_boxes.h"

namespace vostrel::fuzz {

inline void Check(bool holds) {
  if (!holds) __builtin_trap();
}

class SilentBoxes final : public MessageBoxes {
 public:
  void showMessage(std::string_view, std::string_view, BoxIcon) override {}
};

inline void Write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::abort();
}

// The folder, made on first use. The path is never destroyed, so the exit
// handler may read it whenever it runs.
inline const std::filesystem::path& Folder() {
  static const std::filesystem::path* const folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vostrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const auto* path = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

}  // namespace vostrel::fuzz
