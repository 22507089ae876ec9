#pragma once
// The Plugins folder beside the program: phones, their revisions, and the
// revisions' plugin files (*.vrx, any letter case).
//
//   Plugins/<phone>/<revision>/<plugin>.vrx
//
// Each operation lists one level and reports every entry as an event; it keeps
// no list of its own. Each level starts from the folder the level above set.
// Entries whose names begin with '.' are skipped; entries are reported sorted
// by name (letter case ignored), folders are never entered further. A missing
// folder lists as empty; one that is there but cannot be listed (or whose
// listing fails part way) lists what could be read and raises
// onUnreadableFolder. A plugin file that cannot be read whole raises
// onUnreadablePlugin and is still listed, its texts empty. Texts reported are
// UTF-8 display text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_reader.h"

namespace vostrel {

// One plugin file of a revision: its row of the plugin table and its
// information lines, as shown. Any character may appear in any text.
struct PluginRow {
  std::string fileName;
  std::string description;  // the table's second column: the plugin's "info"
  std::string author;       // "Автор: " + Author
  std::string ported;       // "Портировал: " + Ported
  std::string details;      // "Доп. сведения: " + Description
};

class PluginCatalogue {
 public:
  // `pluginsFolder` is the program's folder followed by "Plugins".
  explicit PluginCatalogue(std::filesystem::path pluginsFolder);

  std::function<void(const std::string& name)> phones;
  std::function<void(const std::string& name)> onRevis;
  std::function<void(std::int64_t plainFiles)> onEndSearchRev;
  std::function<void(const PluginRow& row)> PlugssList;
  std::function<void(const std::string& path)> CurPlugNm;
  // A folder that is there could not be listed (whole); the reason is the
  // system's text.
  std::function<void(const std::filesystem::path& folder, const std::string& reason)> onUnreadableFolder;
  // A plugin file of the revision could not be read whole; raised just before
  // its row (whose texts are then empty).
  std::function<void(const std::filesystem::path& file, ReadStatus why)> onUnreadablePlugin;

  void doStart();
  // `phone` is "\" followed by a phone folder name; the backslash separates.
  void Revision(std::string_view phone);
  // `revision` is "\" followed by a revision folder name.
  void doSearPlug(std::string_view revision);
  // Reports the full path of a plugin of the current revision; the file is not
  // checked for existence.
  void Checked(std::string_view fileName);

  [[nodiscard]] const std::filesystem::path& root() const noexcept { return m_root; }
  [[nodiscard]] const std::filesystem::path& revisionFolder() const noexcept { return m_revisionFolder; }

 private:
  struct Entry {
    std::string name;
    bool folder = false;
    bool plainFile = false;
  };
  // The entries of one folder, without those starting with '.', sorted.
  [[nodiscard]] std::vector<Entry> list(const std::filesystem::path& folder) const;

  std::filesystem::path m_pluginsFolder;
  std::filesystem::path m_root;
  std::filesystem::path m_phoneFolder;
  std::filesystem::path m_revisionFolder;
};

// Appends the parts of a "\"-separated relative name to base.
[[nodiscard]] std::filesystem::path AppendBackslashPath(const std::filesystem::path& base, std::string_view relative);

}  // namespace vostrel
