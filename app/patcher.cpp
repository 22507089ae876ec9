/*
 * Runs plugins against a loaded firmware image and records every step in the log. Construction
 * wires the image's load callbacks to the message boxes, the CID label hook and the log, and
 * openFirmware reports whether a load went well. patch and takeOff read each plugin file and hand
 * it to runPlugin. runPlugin starts the byte counter, stores the plugin in the runner, then takes
 * steps from the runner until it is Done, sending each change through changeStep to be read,
 * compared, written and logged. Per-plugin change counts add up in a tally until resetTally, and
 * save rewinds the image and writes it through ImageSave.
 */
#include "app/patcher.h"

#include <optional>
#include <utility>

#include "app/image_save.h"
#include "platform/utf8_path.h"
#include "text/cp1251.h"
#include "text/file_problem.h"
#include "text/hex.h"

namespace vostrel {

namespace {

// A plugin file that is there but could not be read whole is worth a word; a
// missing or unreadable one stays silent and runs as an empty plugin, as an
// INI file that cannot be opened reads empty.
bool WarnsAboutRead(ReadStatus status) {
  switch (status) {
    case ReadStatus::IoError:
    case ReadStatus::TooLarge:
    case ReadStatus::NoMemory:
      return true;
    case ReadStatus::Read:
    case ReadStatus::NotFound:
    case ReadStatus::Folder:
    case ReadStatus::NotRegularFile:
    case ReadStatus::CannotRead:
      return false;
  }
  // Reached only for a value outside the listed enumerators; such a status stays silent.
  return false;
}

}  // namespace

Patcher::Patcher(MessageBoxes& boxes) : m_boxes(boxes) { wireLoadEvents(); }

void Patcher::wireLoadEvents() {
  image.FileError = [this](std::string_view text, std::string_view caption) {
    // A missing name is what the box's own text says; any other reason the
    // system gave follows it.
    const std::error_code error = image.loadError();
    // An empty error code also gets the short box, since there is no system reason to append.
    if (!error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
      m_boxes.showMessage(text, caption, BoxIcon::None);
      return;
    }
    m_boxes.showMessage(std::string(text) + "\n" + ExplainFileProblem(error), caption, BoxIcon::None);
  };
  // On a recognised CID the label gets the image's text, and the log gets the loaded line followed
  // by that same text.
  image.CID = [this](const std::string& text) {
    if (onCidLabel) onCidLabel(text);
    log.append(load_text::kLoaded);
    log.append(text);
  };
  // The argument is ignored: an unrecognised CID warns in a box, sets the label to the fixed
  // unknown text and logs one line.
  image.Unknown = [this](const std::string&) {
    m_boxes.showMessage(load_text::kBadDescriptionText, load_text::kBadDescriptionCaption, BoxIcon::Warning);
    if (onCidLabel) onCidLabel(std::string(load_text::kUnknownCidLabel));
    log.append(load_text::kUnknownCid);
  };
  // The size line ends the load block with an empty line, as each plugin run does after its
  // summary.
  image.FileSize = [this](const std::string& size) {
    log.append(std::string(load_text::kSizePrefix) + size);
    log.append("");
  };
}

bool Patcher::openFirmware(const std::filesystem::path& path, FirmwareImage::Loading loading) {
  image.doOpen(path, loading);
  return firmwareOpened();
}

bool Patcher::openFirmware(FirmwareImage::LazySource source) {
  image.doOpen(std::move(source));
  return firmwareOpened();
}

// Both openFirmware overloads end here; only a failed load touches the label, clearing it, while a
// good one leaves it as the load's callbacks set it.
bool Patcher::firmwareOpened() {
  if (firmwareLoaded()) return true;
  if (onCidLabel) onCidLabel({});
  return false;
}

bool Patcher::firmwareLoaded() const noexcept { return image.loaded(); }

// Each plugin is run in the default Apply direction, one after another; a file that fails to read
// does not stop the loop, since runPlugin runs it as an empty plugin.
void Patcher::patch(const std::vector<std::string>& pluginPaths) {
  for (const std::string& path : pluginPaths) runPlugin(path, PluginFile(PathFromUtf8(path)));
}

// Every file is read before any of them runs, so runPlugins can walk the list backwards.
void Patcher::takeOff(const std::vector<std::string>& pluginPaths) {
  std::vector<ReadPlugin> plugins;
  plugins.reserve(pluginPaths.size());
  for (const std::string& path : pluginPaths) plugins.push_back({path, PluginFile(PathFromUtf8(path))});
  runPlugins(plugins, Direction::TakeOff);
}

// Each file is moved into runPlugin, so the vector's files are left moved-from afterwards and must
// not be run again.
void Patcher::runPlugins(std::vector<ReadPlugin>& plugins, Direction direction) {
  if (direction == Direction::TakeOff) {
    for (auto plugin = plugins.rbegin(); plugin != plugins.rend(); ++plugin) {
      runPlugin(plugin->path, std::move(plugin->file), Direction::TakeOff);
    }
  } else {
    for (ReadPlugin& plugin : plugins) runPlugin(plugin.path, std::move(plugin.file));
  }
}

PluginSummary Patcher::runPlugin(const std::string& path, PluginFile plugin, Direction direction,
                                 const ChangeVisitor& eachChange) {
  // The counter starts before the plugin is stored, so BytesR at the end covers this plugin alone.
  m_counter.notM1();
  m_runner.StorePlNm(PathFromUtf8(path), std::move(plugin), direction, image.SizeR().value_or(0));
  // The run goes on as for a file without keys either way.
  if (WarnsAboutRead(m_runner.readStatus())) {
    m_boxes.showMessage(std::string(kPluginUnreadableText) + "\n" + path, FirmwareImage::kErrorCaption,
                        BoxIcon::Warning);
  }
  // Only a path of more than four characters asks for a header; a plugin's
  // full path always has them.
  if (path.size() > 4) log.append(HeaderOf(path));

  PluginSummary summary;
  // The loop keeps asking the runner for steps until Done; each step either makes a change current
  // or reports a run of skipped empty changes.
  for (PluginRunner::Step step = m_runner.doPl(); step.kind != PluginRunner::Step::Kind::Done;
       step = m_runner.doPl()) {
    // A skipped run adds its count to the summary and logs one line, e.g. 3 gives "Skipped 3 more
    // empty changes", without touching the image.
    if (step.kind == PluginRunner::Step::Kind::Skipped) {
      summary.changes.skipped += step.skipped;
      log.append(std::string(kSkippedPrefix) + std::to_string(step.skipped) + std::string(kSkippedSuffix));
      continue;
    }
    // When the runner knows the next change's offset, the image is asked to prefetch it before
    // this change is read.
    if (const auto ahead = m_runner.upcomingOffset()) image.prefetch(*ahead);
    summary.changes.count(changeStep(m_runner.current(), direction, eachChange));
  }
  // The summary takes its byte totals from the counter, and its change counts are added to the
  // tally kept across runs.
  summary.bytes = m_counter.BytesR();
  m_tally += summary.changes;
  // A take-off says so: its bytes went back, not in.
  log.append((direction == Direction::TakeOff ? "Restored " : "Patched ") + std::to_string(summary.bytes.Patched) +
             " bytes of " + std::to_string(summary.bytes.Target) + " target");
  // An empty line ends each plugin's block in the log.
  log.append("");
  return summary;
}

ChangeResult Patcher::changeStep(const CurrentChange& change, Direction direction, const ChangeVisitor& eachChange) {
  // The counter gives the change's byte count from its SearchData; the same count is how many
  // bytes doConvert reads.
  const long long count = m_counter.doLength(change.SD);
  if (change.Confed1_ == 0) image.doPosition(change.OfDig);
  const std::optional<std::string>& found = image.doConvert(count);
  // The size is taken before the write, so that a take-off can tell how far the image had grown.
  const std::size_t sizeBefore = image.size();
  const ChangeResult result = ChangeApplier::doReplace(change, found, image);
  // Any result other than Applied is reported to the counter.
  if (result != ChangeResult::Applied) m_counter.notFound();

  ChangeOutcome outcome;
  outcome.result = result;
  outcome.fault = change.fault;
  outcome.offsetText = change.Of;
  outcome.offset = change.OfDig;
  outcome.expected = change.SD;
  outcome.replacement = change.RD;
  // Bytes were found only where the change was compared.
  if (found && (result == ChangeResult::Applied || result == ChangeResult::NotFound)) outcome.found = *found;
  outcome.bytes = count;
  outcome.index = change.index;
  // The visitor, when one is set, gets the outcome before the log line is built from it.
  if (eachChange) eachChange(outcome);
  logOutcome(outcome);

  // Only an applied take-off can cut the tail; a patch run that grew the image keeps the new
  // bytes.
  if (result == ChangeResult::Applied && direction == Direction::TakeOff) cutGrownTail(change, sizeBefore);
  return result;
}

void Patcher::logOutcome(const ChangeOutcome& outcome) {
  // Built in place: no allocation per change once the strings have grown.
  LogEntry& line = m_line;
  line.offsetText.clear();
  // The offset text is turned from Windows-1251 into UTF-8 before the result line uses it.
  AppendCp1251AsUtf8(line.offsetText, outcome.offsetText);
  line.text.clear();
  AppendResultLine(line.text, line.offsetText, outcome);
  line.hex.assign(outcome.found);
  line.change = outcome.result;
  log.append(line);
}

void Patcher::cutGrownTail(const CurrentChange& change, std::size_t sizeBefore) {
  const auto size = static_cast<std::size_t>(
      SizeBeforeGrowth(change.OfDig, change.texts.search, HexByteCount(change.texts.replace.size()), sizeBefore));
  // Nothing is cut when the computed size is not below the current size.
  if (size >= image.size()) return;
  image.truncate(size);
  // The cut line is logged only when the image ends shorter than before this change: sizeBefore
  // 0x100002 cut to 0x100000 logs "Cut 2 bytes at the end: size 00100000".
  if (size < sizeBefore) {
    log.append(std::string(kCutPrefix) + std::to_string(sizeBefore - size) + std::string(kCutMiddle) +
               IntToHex(static_cast<std::uint32_t>(size), 8));
  }
}

// Every field is added, skipped included, so the per-plugin summaries sum into the run tally.
PatchTally& PatchTally::operator+=(const PatchTally& other) noexcept {
  applied += other.applied;
  notFound += other.notFound;
  outside += other.outside;
  malformed += other.malformed;
  skipped += other.skipped;
  return *this;
}

// Skipped changes are not counted here; runPlugin adds skipped steps to the summary directly.
void PatchTally::count(ChangeResult result) noexcept {
  switch (result) {
    case ChangeResult::Applied:
      ++applied;
      break;
    case ChangeResult::NotFound:
      ++notFound;
      break;
    case ChangeResult::NoSuchOffset:
      ++outside;
      break;
    case ChangeResult::Malformed:
      ++malformed;
      break;
  }
}

// The quoted path "C:\Plugins\fix.v2.vrx" gives fix.v2: the quotes are dropped, the part after the
// last slash or backslash is kept, and only the last extension is cut; a name with no dot stays
// whole.
std::string Patcher::HeaderOf(std::string_view path) {
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  const auto separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) path.remove_prefix(separator + 1);
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return std::string(path);
}

std::string Patcher::save(const std::filesystem::path& path, std::error_code* error) {
  // The image is rewound to offset 0 before ImageSave copies it.
  image.doPosition(std::uint64_t{0});
  ImageSave save;
  std::string problem = save.open(path);
  // Each stage runs only if the one before it returned no problem, so the text returned is the
  // first failure's.
  if (problem.empty()) problem = save.copyLoaded(image);
  if (problem.empty()) problem = save.finish(image);
  // The error code is handed out whether or not any stage failed.
  if (error != nullptr) *error = save.error();
  return problem;
}

}  // namespace vostrel
