#include "app/plugin_check.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "text/cp1251.h"

namespace vostrel {

namespace {

CheckedChange Record(const ChangeOutcome& outcome, const std::string& replace) {
  CheckedChange change;
  change.index = outcome.index;
  change.result = outcome.result;
  change.fault = outcome.fault;
  change.offsetText = outcome.offsetText;
  change.found = outcome.found;
  change.search = outcome.expected;
  change.replace = replace;
  return change;
}

std::string_view OrDash(std::string_view text) { return text.empty() ? "-" : text; }

}  // namespace

std::string_view VerdictWords(Verdict verdict) noexcept {
  switch (verdict) {
    case Verdict::Applies:
      return "applies";
    case Verdict::Applied:
      return "applied";
    case Verdict::PartlyApplied:
      return "partly applied";
    case Verdict::Conflicts:
      return "conflicts";
    case Verdict::Malformed:
      return "malformed";
  }
  return {};
}

PluginCheck CheckPlugin(Patcher& patcher, const std::string& path, const PluginFile& plugin) {
  auto previous = std::move(patcher.onChange);

  // Taken off first: which changes are in the image, in the order of a patch run.
  std::vector<bool> there;
  patcher.onChange = [&there](const ChangeOutcome& outcome) {
    there.push_back(outcome.result == ChangeResult::Applied);
  };
  patcher.keepUndo();
  patcher.runPlugin(path, plugin, Direction::TakeOff);
  patcher.undoWrites();
  std::reverse(there.begin(), there.end());

  bool allApply = true;
  bool allThere = true;
  std::optional<CheckedChange> malformed;
  std::optional<CheckedChange> neither;
  std::optional<CheckedChange> notApplying;
  std::size_t step = 0;
  patcher.onChange = [&](const ChangeOutcome& outcome) {
    const bool applies = outcome.result == ChangeResult::Applied;
    const bool isThere = step < there.size() && there[step];
    ++step;
    allApply = allApply && applies;
    allThere = allThere && isThere;
    if (applies) return;
    const std::string& replace = patcher.runner.RD();
    if (outcome.result == ChangeResult::Malformed && !malformed) malformed = Record(outcome, replace);
    if (!isThere && !neither) neither = Record(outcome, replace);
    if (!notApplying) notApplying = Record(outcome, replace);
  };
  const std::int64_t skippedBefore = patcher.tally().skipped;
  patcher.keepUndo();
  patcher.runPlugin(path, plugin, Direction::Apply);
  patcher.undoWrites();
  patcher.onChange = std::move(previous);
  // Skipped changes have no keys: never applied, never there.
  const bool skipped = patcher.tally().skipped != skippedBefore;

  if (malformed) return {Verdict::Malformed, std::move(malformed)};
  if (allThere && !skipped) return {Verdict::Applied, std::nullopt};
  if (allApply && !skipped) return {Verdict::Applies, std::nullopt};
  if (neither) return {Verdict::Conflicts, std::move(neither)};
  return {Verdict::PartlyApplied, std::move(notApplying)};
}

std::string DescribeChange(const CheckedChange& change) {
  ChangeOutcome outcome;
  outcome.result = change.result;
  outcome.fault = change.fault;
  std::string line = "change " + std::to_string(change.index) + ": ";
  AppendResultLine(line, Cp1251ToUtf8(change.offsetText), outcome);
  if (change.result != ChangeResult::NotFound) return line;
  line += ": found ";
  line += OrDash(change.found);
  line += ", SearchData ";
  AppendCp1251AsUtf8(line, OrDash(change.search));
  line += ", ReplaceData ";
  AppendCp1251AsUtf8(line, OrDash(change.replace));
  return line;
}

}  // namespace vostrel
