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

// The names in a folder, hidden ones included; empty when it cannot be listed.
inline std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

// Every regular file under `root`, by its path relative to `root`, with its bytes.
inline std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path());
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

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return m_path / relative;
  }
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    return WriteFile(m_path / relative, bytes);
  }
  std::filesystem::path makeFolder(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path m_path;
};

}  // namespace vostrel::test
