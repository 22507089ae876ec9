#pragma once
// vostrel-cli's patch run that writes a copy: the firmware opened, the
// plugins run and the image saved (see ImageSave), the slow steps side by side.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/image_save.h"
#include "app/patcher.h"
#include "engine/plugin_file.h"
#include "engine/plugin_runner.h"

namespace vostrel {

// Reads the run's plugins; nothing when one cannot be used (the reader has
// said why), and then nothing runs.
using PluginsReader = std::function<std::optional<std::vector<ReadPlugin>>()>;

struct CopyRun {
  bool pluginsRead = false;  // false: readPlugins gave nothing, and nothing was loaded or run
  bool loaded = false;       // false: the load failed, its error is told and nothing ran
  std::string saveProblem;   // why the output was not saved; empty when saved or not asked for
};

// vostrel-cli's patch run: loads `firmware` lazily into `patcher`, runs the
// plugins `readPlugins` gives as Patcher::runPlugins runs them and, when
// `output` is not empty, saves the patched image there. The log and the
// outcome are those of openFirmware, runPlugins and save one after another.
// Meanwhile the plugins are read on a second thread while the firmware is
// opened, and, when the changes leave most pages untouched, the firmware is
// copied into the output on a third while they are tried.
CopyRun PatchIntoCopy(Patcher& patcher, const std::filesystem::path& firmware, const PluginsReader& readPlugins,
                      Direction direction, const std::filesystem::path& output);

}  // namespace vostrel
