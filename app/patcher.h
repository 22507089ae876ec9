#pragma once
// The patching core shared by the main window and vostrel-cli: the modules of
// one program run and their wiring, the load messages, the patch run with its
// result lines, and saving.
//
// Road of a patch run: for each ticked plugin the catalogue turns the file
// name into a path (Checked -> CurPlugNm), the counter is reset (notM1), the
// runner loads the plugin and positions the image at change 0 (StorePlNm), and
// for change 0 and every numbered change the runner raises (onMulti) the
// change step runs: count (doLength), read the image (doConvert), compare and
// write (doReplace), and log the outcome. The counter's report (BytesR ->
// onResult) ends each plugin with its summary line and an empty line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/change_outcome.h"
#include "app/message_log.h"
#include "catalogue/plugin_catalogue.h"
#include "engine/byte_counter.h"
#include "engine/change_applier.h"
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
};

class Patcher {
 public:
  // `pluginsFolder` is the catalogue's plugin tree (PluginsFolder).
  Patcher(std::filesystem::path pluginsFolder, MessageBoxes& boxes);
  Patcher(const Patcher&) = delete;
  Patcher& operator=(const Patcher&) = delete;

  FirmwareImage image;
  PluginRunner runner;
  ChangeApplier applier;
  ByteCounter counter;
  PluginCatalogue catalogue;
  MessageLog log;

  // Raised with the CID label's new text ("CID 49", "Unknown CID", ...).
  std::function<void(const std::string&)> onCidLabel;
  // Raised for every change tried, before its result line is logged. The
  // texts it points to change with the next change.
  std::function<void(const ChangeOutcome&)> onChange;

  // Loads a firmware file and logs what was found (the log is not cleared
  // here). False when it could not be loaded: the error box has been shown and
  // the CID label is raised empty, as nothing is loaded.
  bool openFirmware(const std::filesystem::path& path,
                    FirmwareImage::Loading loading = FirmwareImage::Loading::Whole);
  // The same for a file opened lazily before (FirmwareImage::OpenLazily).
  bool openFirmware(FirmwareImage::LazySource source);
  // A firmware file is loaded: the last load went well.
  [[nodiscard]] bool firmwareLoaded() const noexcept;

  // The patch run over the file names of the ticked rows, top to bottom.
  void patch(const std::vector<std::string>& tickedNames);
  // The plugin run for one plugin file.
  void runPlugin(const std::string& path);
  // The same for a plugin already read from path. Taking it off
  // (Direction::TakeOff) runs its changes the other way round (see
  // engine/plugin_runner.h) with the same lines, and cuts what a patch run
  // grew the image by (SizeBeforeGrowth) with a line of its own.
  void runPlugin(const std::string& path, PluginFile plugin, Direction direction = Direction::Apply);

  // From keepUndo on, the image's bytes that the runs change are remembered;
  // undoWrites puts the image back as it was then (bytes, size, position) and
  // forgets them. Lets a run be tried without changing the image.
  void keepUndo();
  void undoWrites();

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
  void wire();
  // After a load: whether it went well; the CID label is cleared when not.
  bool firmwareOpened();
  void changeStep(const ChangeTag& tag);
  void writeHeaderIfAsked(const ChangeTag& tag);
  void changeDone(const ChangeTag& tag, ChangeResult result, ChangeFault fault = ChangeFault::None);
  void cutGrownTail();
  // Remembers the byte at position, if the undo keeps it, before it changes.
  void remember(std::uint64_t position);

  struct Undo {
    std::size_t size = 0;
    std::size_t position = 0;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // (position, byte before), in order
  };

  MessageBoxes& m_boxes;
  std::optional<Undo> m_undo;
  std::size_t m_sizeBeforeChange = 0;  // the image's size before the current change wrote
  PatchTally m_tally;
  LogEntry m_line;  // the result line being built, reused for every change
};

}  // namespace vostrel
