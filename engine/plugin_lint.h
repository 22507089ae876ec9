#pragma once
// What a plugin's author should know before the plugin is used: everything
// in a plugin file that the reader ignores, guesses around or refuses.
//
// The file is read by the same reader as a patch run (engine/plugin_file.h)
// and its lines are walked by the same line rules (engine/ini_lines.h), so
// every finding describes what a patch run would do. Both vostrel-cli's lint
// and the plugin editor show these findings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

enum class LintKind : std::uint8_t {
  NoSection,      // no [Plugin] section: nothing is read
  SecondSection,  // a later [Plugin] section, never read
  DuplicateKey,   // a key given again: the first one is read
  UnknownKey,     // a key nothing reads (a typo, mostly)
  NoKeys,         // changes that Multi counts have no keys at all
  BeyondMulti,    // a numbered key past the changes Multi counts: ignored
  Malformed,      // change data a patch run refuses (engine/change_check.h)
  NoOffset,       // a change without its Offset key, or with it empty: it reads as offset 0
  OffsetText,     // an Offset with more than hex digits: only its leading digits are read
  NeverMatches,   // SearchData in lower case, or empty while ReplaceData is not
  LengthsDiffer,  // SearchData and ReplaceData of different lengths
  Overlap,        // two changes touch the same bytes
  Unheld,         // characters Windows-1251 cannot hold: read as '?'
};

struct LintFinding {
  std::size_t line = 0;  // the line it is about, from 1; 0 for the file as a whole
  LintKind kind = LintKind::NoSection;
  std::string text;      // UTF-8, without the line number
};

// The findings for a plugin file's bytes as stored (a byte-order mark is
// followed as the reader follows it), ordered by line; empty when there is
// nothing to say.
[[nodiscard]] std::vector<LintFinding> LintPlugin(std::string_view fileBytes);

// The findings as the windows show them, one line each, in order and joined
// by '\n': "строка 3: " before a finding about a line (UTF-8). Empty for none.
[[nodiscard]] std::string FindingLines(const std::vector<LintFinding>& findings);

}  // namespace vostrel
