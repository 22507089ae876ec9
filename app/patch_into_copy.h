#pragma once
// Saving a patched image, and vostrel-cli's patch run that writes a copy.
//
// An image loaded lazily is saved as the firmware file copied inside the
// system (from the file opened at load) with the bytes the run changed
// written over it; an image loaded whole is written out. Before the output
// takes the target's place, the firmware file must still be what it was at
// load (the same file, size and times, every page read in full): otherwise
// nothing is saved.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/patcher.h"
#include "engine/plugin_file.h"
#include "engine/plugin_runner.h"
#include "image/firmware_image.h"
#include "platform/atomic_file.h"

namespace vostrel {

// Why a lazily loaded image is not saved.
inline constexpr std::string_view kFirmwareChangedText = "the firmware file changed while it was patched";
inline constexpr std::string_view kFirmwareUnreadablePrefix = "the firmware file could not be read: ";

// A save in steps, so that the copy can be made while the patch run goes on.
class ImageSave {
 public:
  // Opens the save to `target`.
  [[nodiscard]] std::string open(const std::filesystem::path& target);
  // Puts in it the bytes `image` was loaded from (lazily loaded: the firmware
  // file; loaded whole: the image as it is). For a lazily loaded image it
  // reads only the file, so it may run on another thread while changes are
  // made to the image.
  [[nodiscard]] std::string copyLoaded(const FirmwareImage& image);
  // Writes what the run changed over them (for a lazily loaded image without
  // copyLoaded: with the file's bytes between the changes) and puts the file
  // in place of the target. Only after the steps before went without a problem.
  // A lazily loaded image's file is closed first, as the target may name it:
  // such an image is saved once.
  [[nodiscard]] std::string finish(FirmwareImage& image);
  // What the system said about the last failure, as AtomicFile::error.
  [[nodiscard]] std::error_code error() const noexcept { return m_file.error(); }

 private:
  AtomicFile m_file;
  bool m_copied = false;  // copyLoaded has run
};

// A plugin read before the run: the path its log header is built from, and
// the file.
struct ReadPlugin {
  std::string path;
  PluginFile file;
};
// Reads the run's plugins; nothing when one cannot be used (the reader has
// said why), and then nothing runs.
using PluginsReader = std::function<std::optional<std::vector<ReadPlugin>>()>;

struct CopyRun {
  bool pluginsRead = false;  // false: readPlugins gave nothing, and nothing was loaded or run
  bool loaded = false;       // false: the load failed, its error is told and nothing ran
  std::string saveProblem;   // why the output was not saved; empty when saved or not asked for
};

// vostrel-cli's patch run: loads `firmware` lazily into `patcher`, runs the
// plugins `readPlugins` gives in order (taken off: the other way round, see
// Patcher::runPlugin) and, when `output` is not empty, saves the patched
// image there. The log and the outcome are those of openFirmware, runPlugin
// and save one after another. Meanwhile the plugins are read on a second
// thread while the firmware is opened, and, when the changes leave most pages
// untouched, the firmware is copied into the output on a third while they
// are tried.
CopyRun PatchIntoCopy(Patcher& patcher, const std::filesystem::path& firmware, const PluginsReader& readPlugins,
                      Direction direction, const std::filesystem::path& output);

}  // namespace vostrel
