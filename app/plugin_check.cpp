#include "app/plugin_check.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include "platform/large_pages.h"
#include "platform/utf8_path.h"
#include "text/cp1251.h"

namespace vostrel {

namespace {

CheckedChange Record(const ChangeOutcome& outcome) {
  CheckedChange change;
  change.index = outcome.index;
  change.result = outcome.result;
  change.fault = outcome.fault;
  change.offsetText = outcome.offsetText;
  change.found = outcome.found;
  change.bytes = outcome.bytes;
  change.search = outcome.expected;
  change.replace = outcome.replacement;
  return change;
}

// Undoes the writes of a run kept since keepUndo, however the run ends: a
// plugin that runs out of memory half way leaves the image as it was.
class UndoOnExit {
 public:
  explicit UndoOnExit(FirmwareImage& image) : m_image(image) { m_image.keepUndo(); }
  ~UndoOnExit() { m_image.undoWrites(); }
  UndoOnExit(const UndoOnExit&) = delete;
  UndoOnExit& operator=(const UndoOnExit&) = delete;

 private:
  FirmwareImage& m_image;
};

std::string_view OrDash(std::string_view text) { return text.empty() ? "-" : text; }

// "3C4E, SearchData 3B4D, ReplaceData 3C4E": the bytes found, then the keys'.
void AppendFoundAndData(std::string& line, const CheckedChange& change) {
  line += OrDash(change.found);
  line += ", SearchData ";
  AppendCp1251AsUtf8(line, OrDash(change.search));
  line += ", ReplaceData ";
  AppendCp1251AsUtf8(line, OrDash(change.replace));
}

struct VerdictNames {
  std::string_view english;
  std::string_view russian;
};
// In the order of Verdict.
constexpr std::array<VerdictNames, 5> kVerdictNames{{
    {"applies", "подходит"},
    {"applied", "применён"},
    {"partly applied", "частично"},
    {"conflicts", "конфликт"},
    {"malformed", "ошибка"},
}};

}  // namespace

std::string_view VerdictWords(Verdict verdict) noexcept {
  return kVerdictNames[static_cast<std::size_t>(verdict)].english;
}

PluginCheck CheckPlugin(Patcher& patcher, const std::string& path, const PluginFile& plugin) {
  // Taken off first: which changes are in the image, in the order of a patch run.
  std::vector<bool> there;
  {
    const UndoOnExit undo(patcher.image);
    patcher.runPlugin(path, plugin, Direction::TakeOff, [&there](const ChangeOutcome& outcome) {
      there.push_back(outcome.result == ChangeResult::Applied);
    });
  }
  std::reverse(there.begin(), there.end());

  bool allApply = true;
  bool allThere = true;
  std::optional<CheckedChange> malformed;
  std::optional<CheckedChange> neither;
  std::optional<CheckedChange> notApplying;
  std::optional<CheckedChange> missing;  // the first change not there yet
  std::size_t step = 0;
  std::optional<UndoOnExit> undo(std::in_place, patcher.image);
  const PluginSummary applied = patcher.runPlugin(path, plugin, Direction::Apply, [&](const ChangeOutcome& outcome) {
    const bool applies = outcome.result == ChangeResult::Applied;
    const bool isThere = step < there.size() && there[step];
    ++step;
    allApply = allApply && applies;
    allThere = allThere && isThere;
    if (!isThere && !missing) missing = Record(outcome);
    if (applies) return;
    if (outcome.result == ChangeResult::Malformed && !malformed) malformed = Record(outcome);
    if (!isThere && !neither) neither = Record(outcome);
    if (!notApplying) notApplying = Record(outcome);
  });
  undo.reset();
  // Skipped changes have no keys: never applied, never there.
  const bool skipped = applied.changes.skipped != 0;

  if (malformed) return {Verdict::Malformed, std::move(malformed)};
  if (allThere && !skipped) return {Verdict::Applied, std::nullopt};
  if (allApply && !skipped) return {Verdict::Applies, std::nullopt};
  if (neither) return {Verdict::Conflicts, std::move(neither)};
  // Partly applied: the change still to come says most.
  return {Verdict::PartlyApplied, missing ? std::move(missing) : std::move(notApplying)};
}

std::string DescribeChange(const CheckedChange& change) {
  ChangeOutcome outcome;
  outcome.result = change.result;
  outcome.fault = change.fault;
  outcome.bytes = change.bytes;
  std::string line = "change " + std::to_string(change.index) + ": ";
  AppendResultLine(line, Cp1251ToUtf8(change.offsetText), outcome);
  if (change.result != ChangeResult::NotFound) return line;
  line += ": found ";
  AppendFoundAndData(line, change);
  return line;
}

std::string DescribeChangeRu(const CheckedChange& change) {
  std::string line = "изменение " + std::to_string(change.index) + ": h";
  AppendCp1251AsUtf8(line, change.offsetText);
  switch (change.result) {
    case ChangeResult::Applied:
      line += " — применяется";
      break;
    case ChangeResult::NotFound:
      line += " — не найдено: в образе ";
      AppendFoundAndData(line, change);
      break;
    case ChangeResult::NoSuchOffset:
      line += " — такого смещения в образе нет";
      break;
    case ChangeResult::Malformed:
      line += " — данные с ошибкой: ";
      line += FaultWordsRu(change.fault);
      break;
  }
  return line;
}

std::string_view VerdictWordsRu(Verdict verdict) noexcept {
  return kVerdictNames[static_cast<std::size_t>(verdict)].russian;
}

PluginFileCheck CheckPluginFile(Patcher& patcher, const std::string& path) {
  PluginFileCheck result;
  LargeString bytes;
  try {
    result.read = ReadWholeFile(PathFromUtf8(path), bytes, PluginFile::kLargestFile);
  } catch (const std::bad_alloc&) {
    result.read = ReadStatus::NoMemory;
  }
  if (result.read != ReadStatus::Read) return result;
  // A plugin too big for the memory there is reads as one that cannot be
  // read; the image is as it was (CheckPlugin).
  try {
    result.findings = LintPlugin(std::string_view(bytes.data(), bytes.size()));
    PluginFile plugin = PluginFile::FromBytes(std::move(bytes));
    result.read = plugin.readStatus();
    if (result.read != ReadStatus::Read || !plugin.hasSection()) return result;
    result.check = CheckPlugin(patcher, path, plugin);
  } catch (const std::bad_alloc&) {
    result = {};
    result.read = ReadStatus::NoMemory;
  }
  return result;
}

}  // namespace vostrel
