#pragma once
// The patching core shared by the main window and vostrel-cli: the firmware
// image and the message log of one program run, the load messages, the patch
// run with its result lines, and saving.
//
// A patch run is a plain loop, per plugin: the counter starts (notM1), the
// runner loads the plugin (StorePlNm), and for each change the runner makes
// current (doPl) the change step counts it (doLength), reads the image at its
// offset (doConvert), compares and writes (doReplace) and logs its outcome.
// The counter's totals (BytesR) end each plugin with its summary line and an
// empty line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/change_outcome.h"
#include "app/message_log.h"
#include "engine/byte_counter.h"
#include "engine/change_applier.h"
#include "engine/plugin_file.h"
#include "engine/plugin_runner.h"
#include "image/firmware_image.h"
#include "text/message_boxes.h"

namespace vostrel {

// Texts of the load messages.
namespace load_text {
inline constexpr std::string_view kLoaded = "Файл успешно загружен";
inline constexpr std::string_view kUnknownCid = "CID файла не распознан";
inline constexpr std::string_view kUnknownCidLabel = "Unknown CID";
inline constexpr std::string_view kSizePrefix = "Размер файла: ";
inline constexpr std::string_view kBadDescriptionText =
    "             CID файла не распознан\n"
    "Возможно файл поврежден или упакован\n"
    "    Убедитесь в правильности выбора";
inline constexpr std::string_view kBadDescriptionCaption = "                               Bad description";
}  // namespace load_text

// How the changes of the runs since the last resetTally ended.
struct PatchTally {
  std::int64_t applied = 0;
  std::int64_t notFound = 0;
  std::int64_t outside = 0;
  std::int64_t malformed = 0;
  std::int64_t skipped = 0;
  void count(ChangeResult result) noexcept;
  [[nodiscard]] bool allApplied() const noexcept {
    return notFound == 0 && outside == 0 && malformed == 0 && skipped == 0;
  }
  PatchTally& operator+=(const PatchTally& other) noexcept;
};

// What one plugin run ends with: the totals of its summary line and how its
// changes ended.
struct PluginSummary {
  ByteTotals bytes;
  PatchTally changes;
};

// Receives each change's outcome as the run logs it.
using ChangeVisitor = std::function<void(const ChangeOutcome&)>;

// A plugin read before the run: the path its log header is built from, and
// the file.
struct ReadPlugin {
  std::string path;
  PluginFile file;
};

class Patcher {
 public:
  // Boxes of a failed load and of a plugin that cannot be read go to `boxes`.
  explicit Patcher(MessageBoxes& boxes);
  Patcher(const Patcher&) = delete;
  Patcher& operator=(const Patcher&) = delete;

  FirmwareImage image;
  MessageLog log;

  // Raised with the CID label's new text ("CID 49", "Unknown CID", ...).
  std::function<void(const std::string&)> onCidLabel;

  // Loads a firmware file and logs what was found (the log is not cleared
  // here). False when it could not be loaded: the error box has been shown and
  // the CID label is raised empty, as nothing is loaded.
  bool openFirmware(const std::filesystem::path& path,
                    FirmwareImage::Loading loading = FirmwareImage::Loading::Whole);
  // The same for a file opened lazily before (FirmwareImage::OpenLazily).
  bool openFirmware(FirmwareImage::LazySource source);
  // A firmware file is loaded: the last load went well.
  [[nodiscard]] bool firmwareLoaded() const noexcept;

  // The patch run: each plugin file of `pluginPaths` (full paths, UTF-8) read
  // and run, in order.
  void patch(const std::vector<std::string>& pluginPaths);
  // The plugins of `pluginPaths` taken off, as runPlugins takes them off:
  // each read, then the last plugin first.
  void takeOff(const std::vector<std::string>& pluginPaths);
  // Runs `plugins` with runPlugin: applied in order, or taken off the other
  // way round, the last plugin first, so that the plugins of a patch run,
  // taken off in the same order, give the image back.
  void runPlugins(std::vector<ReadPlugin>& plugins, Direction direction);
  // The plugin run for a plugin read from path (UTF-8): its header line, one
  // result line per change (each outcome handed to eachChange, when given, as
  // it is logged) and its summary line ("Patched 4 bytes of 4 target").
  // Taking it off (Direction::TakeOff) runs its changes the other way round
  // (see engine/plugin_runner.h) with the same lines but the summary
  // ("Restored 4 bytes of 4 target"), and cuts what a patch run grew the image
  // by (SizeBeforeGrowth) with a line of its own.
  PluginSummary runPlugin(const std::string& path, PluginFile plugin, Direction direction = Direction::Apply,
                          const ChangeVisitor& eachChange = nullptr);

  // Writes the whole image to path through an AtomicFile (an image loaded
  // lazily as its file's copy with the changes over it, once, see ImageSave): the
  // old file stays as it was unless every byte was written. Returns an empty
  // string on success, otherwise why it failed; `error`, when given, receives
  // what the system said.
  [[nodiscard]] std::string save(const std::filesystem::path& path, std::error_code* error = nullptr);

  [[nodiscard]] const PatchTally& tally() const noexcept { return m_tally; }
  void resetTally() noexcept { m_tally = {}; }

  // The header line of a plugin: the last component of its path without the
  // last extension, surrounding double quotes ignored.
  [[nodiscard]] static std::string HeaderOf(std::string_view path);
  static constexpr std::string_view kSkippedPrefix = "Skipped ";
  static constexpr std::string_view kSkippedSuffix = " more empty changes";
  // The warning box (caption FirmwareImage::kErrorCaption) of a plugin file
  // that is there but could not be read whole; a newline and the path follow.
  static constexpr std::string_view kPluginUnreadableText = "Plugin file cannot be read!";
  // "Cut 2 bytes at the end: size 00100000"
  static constexpr std::string_view kCutPrefix = "Cut ";
  static constexpr std::string_view kCutMiddle = " bytes at the end: size ";

 private:
  void wireLoadEvents();
  // After a load: whether it went well; the CID label is cleared when not.
  bool firmwareOpened();
  // One change from start to end: counted, the image read at its offset,
  // compared and written, its outcome handed on and logged, and, taken off,
  // what a patch run grew the image by cut.
  ChangeResult changeStep(const CurrentChange& change, Direction direction, const ChangeVisitor& eachChange);
  void logOutcome(const ChangeOutcome& outcome);
  // Cuts what a patch run grew the image by, once `change` is taken off an
  // image that was `sizeBefore` bytes long.
  void cutGrownTail(const CurrentChange& change, std::size_t sizeBefore);

  MessageBoxes& m_boxes;
  PluginRunner m_runner;
  ByteCounter m_counter;
  PatchTally m_tally;
  LogEntry m_line;  // the result line being built, reused for every change
};

}  // namespace vostrel
