/*
 * Builds the text of a log result line from a ChangeOutcome: "h", the offset, then words chosen by
 * the result.
 */
#include "app/change_outcome.h"

#include <charconv>

namespace vostrel {

void AppendOutcomeWords(std::string& line, const ChangeOutcome& outcome) {
  switch (outcome.result) {
    case ChangeResult::Applied: {
      line += " ... Ok -> ";
      char digits[24];
      // 24 chars hold any long long, whose longest form is 20 characters with its sign, so
      // to_chars cannot fail here.
      const char* end = std::to_chars(digits, digits + sizeof digits, outcome.bytes).ptr;
      line.append(digits, static_cast<std::size_t>(end - digits));
      line += " bytes";
      break;
    }
    case ChangeResult::NotFound:
      line += " ... Not Found";
      break;
    case ChangeResult::NoSuchOffset:
      line += " ... No such offset";
      break;
    case ChangeResult::Malformed:
      line += " ... ";
      line += FaultWords(outcome.fault);
      break;
  }
}

void AppendResultLine(std::string& line, std::string_view offsetUtf8, const ChangeOutcome& outcome) {
  line += 'h';
  line += offsetUtf8;
  AppendOutcomeWords(line, outcome);
}

}  // namespace vostrel
