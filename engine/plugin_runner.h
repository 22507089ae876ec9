#pragma once
// Walks through the changes of one plugin file.
//
// StorePlNm starts a plugin and makes change 0 current; doPl then makes the
// numbered changes 1 .. Multi-1 current one after the other, raising onMulti
// for each. For every change whose offset lies inside the image, Pos is raised
// with the offset first, so the image can be read there. The runner never
// touches the image's bytes.
//
// The plugin file is parsed once per StorePlNm.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/plugin_file.h"

namespace vostrel {

class PluginRunner {
 public:
  // Changes without any key of their own all read alike (empty texts, offset
  // 0). This many of those past the last numbered key run as usual, and as many
  // again of those in the gaps between numbered keys; every further run of them
  // is skipped at once and reported through onSkipped, so a huge Multi cannot
  // hang the program.
  static constexpr std::int64_t kAlikeChangesRun = 1000;

  // Value fetched: the image size (nothing reads as 0).
  std::function<std::optional<std::uint32_t>()> FileName;

  std::function<void(std::uint32_t offset)> Pos;
  std::function<void(std::int32_t index)> onMulti;
  std::function<void(std::int64_t count)> onSkipped;
  // A hint raised before each numbered change with the offset of the change
  // kLookAhead steps later (whether inside the image or not), so that the
  // image's bytes there can be on their way into the cache meanwhile: big
  // plugins visit the image at random. It must change nothing.
  std::function<void(std::uint32_t offset)> Upcoming;
  static constexpr std::int32_t kLookAhead = 8;

  void StorePlNm(const std::filesystem::path& path);
  // The same with the file at `path` read already (as PluginFile(path) reads it).
  void StorePlNm(const std::filesystem::path& path, PluginFile plugin);
  void doPl();

  // The current change. Of is set last when a change is read, so while Pos is
  // handled it still holds the previous change's text (nothing for change 0).
  [[nodiscard]] const std::optional<std::string>& Of() const noexcept { return m_of; }
  [[nodiscard]] const std::string& SD() const noexcept { return m_sd; }
  [[nodiscard]] const std::string& RD() const noexcept { return m_rd; }
  [[nodiscard]] std::optional<std::uint32_t> OfDig() const noexcept { return m_ofDig; }
  [[nodiscard]] int Confed1_() const noexcept { return m_confed; }
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
  // How reading the current plugin file went (a file not read whole has no keys).
  [[nodiscard]] ReadStatus readStatus() const noexcept { return m_plugin.readStatus(); }

 private:
  void readChange(std::int32_t index);
  void runChange(std::int32_t index);

  std::filesystem::path m_path;
  PluginFile m_plugin;
  std::int32_t m_pending = 1;
  std::int32_t m_loopEnd = 0;

  std::optional<std::string> m_of;
  std::string m_sd;
  std::string m_rd;
  std::optional<std::uint32_t> m_ofDig;
  int m_confed = 0;
};

}  // namespace vostrel
