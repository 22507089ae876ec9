#pragma once
// Test helpers: a temporary folder removed at the end of the test, and the
// files tests write into it. No GoogleTest here (the benchmarks use it too): a
// helper that cannot do its work throws, which a test reports as its failure.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/utf8_path.h"

namespace vostrel::test {

// Writes bytes to path, creating the folders on the way.
std::filesystem::path WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The whole file; empty when it cannot be read.
[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);

// The lines, each followed by `lineEnd`.
[[nodiscard]] std::string JoinLines(std::initializer_list<std::string_view> lines, std::string_view lineEnd);
// Lines joined with CR LF after every line, the way the program writes text files.
[[nodiscard]] std::string CrLfLines(std::initializer_list<std::string_view> lines);

// Bytes from a list of values, e.g. Bytes({0x12, 0xAB}).
[[nodiscard]] std::string Bytes(std::initializer_list<int> values);

// A text as a UTF-16LE file holds it: the mark FF FE, then every unit low
// byte first.
[[nodiscard]] std::string Utf16LeFile(std::u16string_view text);

// The names in a folder (UTF-8), hidden ones included; empty when it cannot be listed.
inline std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    names.insert(Utf8FromPath(it->path().filename()));
  }
  return names;
}

// Every regular file under `root`, by its path relative to `root` (UTF-8), with its bytes.
inline std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[Utf8FromPath(std::filesystem::relative(entry.path(), root))] = ReadFile(entry.path());
  }
  return files;
}

// A new folder under the system's temporary folder, removed with everything in
// it (even what was made unreadable) when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // A path below the folder: a path, or text in UTF-8 (which a plain
  // std::filesystem::path would read in the local code page on Windows).
  struct Relative {
    Relative(const std::filesystem::path& relative) : path(relative) {}  // NOLINT: implicit by design
    Relative(const char* text) : path(PathFromUtf8(text)) {}              // NOLINT
    Relative(const std::string& text) : path(PathFromUtf8(text)) {}       // NOLINT
    std::filesystem::path path;
  };

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(const Relative& relative) const { return m_path / relative.path; }
  std::filesystem::path write(const Relative& relative, std::string_view bytes) const {
    return WriteFile(m_path / relative.path, bytes);
  }
  std::filesystem::path makeFolder(const Relative& relative) const;

 private:
  std::filesystem::path m_path;
};

}  // namespace vostrel::test
