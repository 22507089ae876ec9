#include "app/patcher.h"

#include <algorithm>
#include <utility>

#include "app/image_save.h"
#include "platform/utf8_path.h"
#include "text/cp1251.h"
#include "text/file_problem.h"
#include "text/hex.h"

namespace vostrel {

namespace {

std::string WholeNumber(double value) { return std::to_string(static_cast<long long>(value)); }

// A plugin file that is there but could not be read whole is worth a word; a
// missing or unreadable one stays silent, as it always was.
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
  return false;
}

}  // namespace

Patcher::Patcher(std::filesystem::path pluginsFolder, MessageBoxes& boxes)
    : catalogue(std::move(pluginsFolder)), m_boxes(boxes) {
  wire();
}

void Patcher::wire() {
  image.End = [this] { return counter.Result(); };
  image.FileError = [this](std::string_view text, std::string_view caption) {
    // A missing name is what the box's own text says; any other reason the
    // system gave follows it.
    const std::error_code error = image.loadError();
    if (!error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
      m_boxes.showMessage(text, caption, BoxIcon::None);
      return;
    }
    m_boxes.showMessage(std::string(text) + "\n" + ExplainFileProblem(error), caption, BoxIcon::None);
  };
  image.CID = [this](const std::string& text) {
    if (onCidLabel) onCidLabel(text);
    log.append(load_text::kLoaded);
    log.append(text);
  };
  image.Unknown = [this](const std::string&) {
    m_boxes.showMessage(load_text::kBadDescriptionText, load_text::kBadDescriptionCaption, BoxIcon::Warning);
    if (onCidLabel) onCidLabel(std::string(load_text::kUnknownCidLabel));
    log.append(load_text::kUnknownCid);
  };
  image.FileSize = [this](const std::string& size) {
    log.append(std::string(load_text::kSizePrefix) + size);
    log.append("");
  };

  runner.FileName = [this] { return image.SizeR(); };
  runner.Pos = [this](std::uint32_t offset) { image.doPosition(offset); };
  runner.Upcoming = [this](std::uint32_t offset) { image.prefetch(offset); };
  runner.onMulti = [this](std::int32_t index) { changeStep(ChangeTag{std::int64_t{index}}); };
  runner.onSkipped = [this](std::int64_t count) {
    m_tally.skipped += count;
    log.append(std::string(kSkippedPrefix) + std::to_string(count) + std::string(kSkippedSuffix));
  };

  applier.Str = [this]() -> const std::optional<std::string>& { return image.HexFromFile(); };
  applier.SD = [this]() -> const std::string& { return runner.SD(); };
  applier.RD = [this]() -> const std::string& { return runner.RD(); };
  applier.Of = [this] { return runner.OfDig().value_or(0); };
  applier.Stream = [this]() -> FirmwareImage& { return image; };
  applier.Conf_ = [this] { return runner.Confed1_(); };
  applier.Fault = [this] { return runner.Fault(); };
  applier.Pos = [this](std::uint64_t position) {
    image.doPosition(position);
    if (m_undo) remember(position);
  };
  applier.onReplace = [this](const ChangeTag& tag) {
    changeDone(tag, ChangeResult::Applied);
    if (runner.direction() == Direction::TakeOff) cutGrownTail();
  };
  applier.onEvent4 = [this](const ChangeTag& tag) {
    counter.notFound();
    changeDone(tag, ChangeResult::NotFound);
  };
  applier.SizeError = [this](const ChangeTag& tag) {
    counter.notFound();
    changeDone(tag, ChangeResult::NoSuchOffset);
  };
  applier.onMalformed = [this](const ChangeTag& tag, ChangeFault fault) {
    counter.notFound();
    changeDone(tag, ChangeResult::Malformed, fault);
  };

  counter.SStr = [this]() -> const std::string& { return runner.SD(); };
  counter.onResult = [this](double patched) {
    log.append("Patched " + WholeNumber(patched) + " bytes of " + WholeNumber(counter.Target().value_or(0)) +
               " target");
    log.append("");
  };

  catalogue.CurPlugNm = [this](const std::string& path) { runPlugin(path); };
}

bool Patcher::openFirmware(const std::filesystem::path& path, FirmwareImage::Loading loading) {
  image.doOpen(path, loading);
  return firmwareOpened();
}

bool Patcher::openFirmware(FirmwareImage::LazySource source) {
  image.doOpen(std::move(source));
  return firmwareOpened();
}

bool Patcher::firmwareOpened() {
  if (firmwareLoaded()) return true;
  if (onCidLabel) onCidLabel({});
  return false;
}

// A failed load leaves SizeR at 0; a good one at 16 at least.
bool Patcher::firmwareLoaded() const noexcept { return image.SizeR().value_or(0) > 0; }

void Patcher::patch(const std::vector<std::string>& tickedNames) {
  for (const std::string& name : tickedNames) catalogue.Checked(name);
}

void Patcher::runPlugin(const std::string& path) { runPlugin(path, PluginFile(PathFromUtf8(path))); }

void Patcher::runPlugin(const std::string& path, PluginFile plugin, Direction direction) {
  counter.notM1();
  runner.StorePlNm(PathFromUtf8(path), std::move(plugin), direction);
  // The run goes on as for a file without keys either way.
  if (WarnsAboutRead(runner.readStatus())) {
    m_boxes.showMessage(std::string(kPluginUnreadableText) + "\n" + path, FirmwareImage::kErrorCaption,
                        BoxIcon::Warning);
  }
  if (direction == Direction::Apply) {
    changeStep(ChangeTag{path});
  } else {
    // Change 0 comes last: the header goes first on its own.
    writeHeaderIfAsked(ChangeTag{path});
    runner.doPl();
  }
  counter.BytesR();
}

void Patcher::cutGrownTail() {
  const std::size_t replaced = m_sizeBeforeChange;
  const PluginFile::ChangeTexts& texts = runner.texts();
  const auto size = static_cast<std::size_t>(SizeBeforeGrowth(
      runner.OfDig().value_or(0), texts.search, HexByteCount(texts.replace.size()), replaced));
  if (size >= image.size()) return;
  if (m_undo) {
    for (std::size_t position = size; position < std::min(image.size(), m_undo->size); ++position) {
      m_undo->bytes.emplace_back(position, image.byteAt(position));
    }
  }
  image.truncate(size);
  if (size < replaced) {
    log.append(std::string(kCutPrefix) + std::to_string(replaced - size) + std::string(kCutMiddle) +
               IntToHex(static_cast<std::uint32_t>(size), 8));
  }
}

void Patcher::keepUndo() { m_undo = Undo{image.size(), image.position(), {}}; }

void Patcher::remember(std::uint64_t position) {
  if (position < m_undo->size && position < image.size()) {
    m_undo->bytes.emplace_back(static_cast<std::size_t>(position), image.byteAt(static_cast<std::size_t>(position)));
  }
}

void Patcher::undoWrites() {
  if (!m_undo) return;
  const Undo undo = std::move(*m_undo);
  m_undo.reset();
  image.truncate(undo.size);
  if (image.size() < undo.size) image.doPosition(std::uint64_t{undo.size});
  for (auto it = undo.bytes.rbegin(); it != undo.bytes.rend(); ++it) {
    image.doPosition(std::uint64_t{it->first});
    image.writeByte(it->second);
  }
  image.doPosition(std::uint64_t{undo.position});
}

void Patcher::changeStep(const ChangeTag& tag) {
  counter.doLength();
  image.doConvert();
  m_sizeBeforeChange = image.size();
  applier.doReplace(tag);
  runner.doPl();
}

void Patcher::writeHeaderIfAsked(const ChangeTag& tag) {
  // Only a plugin's first change, whose tag is the plugin's path, gets a
  // header; the numbered changes never do, however many there are.
  if (const auto* path = std::get_if<std::string>(&tag); path != nullptr && path->size() > 4) {
    log.append(HeaderOf(*path));
  }
}

void Patcher::changeDone(const ChangeTag& tag, ChangeResult result, ChangeFault fault) {
  ChangeOutcome outcome;
  outcome.result = result;
  outcome.fault = fault;
  if (const auto& offset = runner.Of()) outcome.offsetText = *offset;
  outcome.offset = runner.OfDig().value_or(0);
  outcome.expected = runner.SD();
  // Bytes were found only where the change was compared.
  if (const auto& hex = image.HexFromFile();
      hex && (result == ChangeResult::Applied || result == ChangeResult::NotFound)) {
    outcome.found = *hex;
  }
  outcome.bytes = counter.Result();
  if (const auto* index = std::get_if<std::int64_t>(&tag)) outcome.index = *index;

  m_tally.count(result);
  if (onChange) onChange(outcome);

  writeHeaderIfAsked(tag);
  // Built in place: no allocation per change once the strings have grown.
  LogEntry& line = m_line;
  line.offsetText.clear();
  AppendCp1251AsUtf8(line.offsetText, outcome.offsetText);
  line.text.clear();
  AppendResultLine(line.text, line.offsetText, outcome);
  line.hex.assign(outcome.found);
  line.change = result;
  log.append(line);
}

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

std::string Patcher::HeaderOf(std::string_view path) {
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  const auto separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) path.remove_prefix(separator + 1);
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return std::string(path);
}

std::string Patcher::save(const std::filesystem::path& path, std::error_code* error) {
  image.doPosition(std::uint64_t{0});
  ImageSave save;
  std::string problem = save.open(path);
  if (problem.empty()) problem = save.copyLoaded(image);
  if (problem.empty()) problem = save.finish(image);
  if (error != nullptr) *error = save.error();
  return problem;
}

}  // namespace vostrel
