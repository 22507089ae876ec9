#pragma once
// What became of one change of a patch run, as a value. The patch run hands
// it to its caller; the log line, the tally and the double-click rule are all
// derived from it, and its words exist only in AppendOutcomeWords (those of a
// malformed change come from FaultWords, beside the rule that finds them).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/change_applier.h"
#include "engine/change_check.h"

namespace vostrel {

// The texts are valid until the run's next change.
struct ChangeOutcome {
  ChangeResult result = ChangeResult::NotFound;
  std::string_view offsetText;  // the Offset text as the plugin writes it (Windows-1251)
  std::uint32_t offset = 0;     // that text read as hexadecimal
  std::string_view expected;    // the bytes looked for, as hex text (SD)
  std::string_view replacement; // the bytes to write, as hex text (RD)
  std::string_view found;       // hex of the bytes at the offset before the change; empty for NoSuchOffset and Malformed
  long long bytes = 0;          // the change's byte count
  ChangeFault fault = ChangeFault::None;  // set for Malformed
  std::int64_t index = 0;       // the change's number in its plugin (0 for the unnumbered keys)
};

// Appends what follows the offset on a result line: " ... Ok -> 4 bytes",
// " ... Not Found", " ... No such offset" or, for a malformed change, its
// fault: " ... SearchData not hex".
void AppendOutcomeWords(std::string& line, const ChangeOutcome& outcome);

// Appends a whole result line: "h", the Offset text (already UTF-8) and the
// outcome's words, "h00012340 ... Ok -> 4 bytes".
void AppendResultLine(std::string& line, std::string_view offsetUtf8, const ChangeOutcome& outcome);

}  // namespace vostrel
