#pragma once
// A plugin in the plugin editor, read by the program's plugin reader
// (engine/plugin_file.h): from a file the author opens, or made from two
// firmware images as vostrel-cli diff makes it.
//
// The fields show a plugin whole when they can hold every change a patch run
// reads: one or two changes (Multi 2 or less), whose Offset, SearchData and
// ReplaceData are each empty or hex digits, no value cut at a NUL, and no
// numbered key beyond them. Saved from the fields, such a plugin does what it
// did: the fields hold each value as read. Any other plugin keeps its changes
// as written: the lines the reader read every change key it has from (change
// 0 first, then by number, each change's keys in the order Offset,
// SearchData, ReplaceData) and Multi's last, byte for byte with their blanks,
// quotes and NUL bytes, so a change the reader refuses stays refused. A save
// then writes the texts that describe the plugin (PluginHead) followed by
// those lines, which for a plugin made from two images is the very file diff
// writes.
//
// The description's values come back as the reader gives them (blanks around
// them and a pair of quotes gone); keys the editor has no field for, other
// than change keys, are left out.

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
  // changes and Multi as the file has them, each ended by CR LF.
  std::string keptChanges;

  [[nodiscard]] bool keepsChanges() const noexcept { return !keptChanges.empty(); }
};

// The editor's view of a plugin read whole (readStatus() Read, hasSection()).
[[nodiscard]] OpenedPlugin OpenedPluginOf(const PluginFile& plugin);

// The file the editor writes for `texts`: that of PluginFileBytes, or with
// `keptChanges` not empty, PluginHead(texts) followed by them.
[[nodiscard]] std::string EditorFileBytes(const EditorTexts& texts, bool secondChange, std::string_view keptChanges);
// The same file before its conversion to Windows-1251 (see PluginFileUtf8):
// converted as the plugin reader converts it, it is EditorFileBytes' very
// bytes, and the plugin checker reading it can tell which typed characters
// the file will lose.
[[nodiscard]] std::string EditorFileUtf8(const EditorTexts& texts, bool secondChange, std::string_view keptChanges);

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
