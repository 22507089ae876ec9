#pragma once
// A plugin in the plugin editor, read by the program's plugin reader
// (engine/plugin_file.h): from a file the author opens, or made from two
// firmware images as vostrel-cli diff makes it.
//
// The fields show a plugin whole when they can hold every change a patch run
// reads: one or two changes (Multi 2 or less), whose Offset, SearchData and
// ReplaceData are each empty or hex digits, no value cut at a NUL, and no
// numbered key beyond them. Any other plugin keeps its changes as they were
// read: the lines of every change key it has (change 0 first, then by
// number, each change's keys in the order Offset, SearchData, ReplaceData)
// and Multi last. A save then writes the texts that describe the plugin
// (PluginHead) followed by those lines unchanged, which for a plugin made from
// two images is the very file diff writes.
//
// What the reader does not keep, the editor cannot give back: blanks around
// a value and a pair of quotes around it are gone, as are keys the editor has
// no field for (other than change keys).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "editor/image_diff.h"
#include "editor/plugin_writer.h"
#include "engine/plugin_file.h"

namespace vostrel {

struct OpenedPlugin {
  // The fields' texts (UTF-8). The change rows hold changes 0 and 1 also
  // when the plugin keeps its changes apart, to show where it starts.
  EditorTexts texts;
  bool secondChange = false;  // the fields of change 1 are shown
  // The changes a patch run reads: 1, then Multi when it is larger.
  std::int32_t changes = 1;
  // Empty when the fields hold the plugin whole; otherwise the lines of its
  // changes and Multi as a save writes them (Windows-1251, CR LF).
  std::string keptChanges;

  [[nodiscard]] bool keepsChanges() const noexcept { return !keptChanges.empty(); }
};

// The editor's view of a plugin read whole (readStatus() Read, hasSection()).
[[nodiscard]] OpenedPlugin OpenedPluginOf(const PluginFile& plugin);

// The file the editor writes for `texts`: that of PluginFileBytes, or with
// `keptChanges` not empty, PluginHead(texts) followed by them.
[[nodiscard]] std::string EditorFileBytes(const EditorTexts& texts, bool secondChange, std::string_view keptChanges);

// A plugin made from two firmware images with diff's default options. The
// plugin is there only when result.status is Ok; any other status is diff's
// refusal or failure.
struct PluginFromImages {
  DiffResult result;
  OpenedPlugin plugin;
};
[[nodiscard]] PluginFromImages MakePluginFromImages(const std::filesystem::path& original,
                                                    const std::filesystem::path& patched);

}  // namespace vostrel
