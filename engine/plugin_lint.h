#pragma once
// What a plugin's author should know before the plugin is used: everything
// in a plugin file that the reader ignores, guesses around or refuses.
//
// The file is read by the same reader as a patch run (engine/plugin_file.h)
// and its lines are walked by the same line rules (engine/ini_lines.h), so
// every finding describes what a patch run would do. vostrel-cli's lint
// shows these findings in English, the windows in Russian (engine/lint_words.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_check.h"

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

// One finding as a value: its kind and what it names. Each caller puts it in
// its own words (engine/lint_words.h). The fields a kind does not use keep
// their defaults; texts from the file are UTF-8.
struct LintFinding {
  std::size_t line = 0;  // the line it is about, from 1; 0 for the file as a whole
  LintKind kind = LintKind::NoSection;

  // SecondSection: the line that starts the section read. DuplicateKey: the
  // line of the key that is read.
  std::size_t readLine = 0;
  // The key as the file writes it. DuplicateKey, UnknownKey (empty: a value
  // without a key), BeyondMulti; the change's Offset key for NoOffset and
  // OffsetText; its SearchData key for NeverMatches and LengthsDiffer.
  std::string key;
  std::string replaceKey;  // LengthsDiffer: the change's ReplaceData key

  // Malformed, NoOffset, OffsetText, NeverMatches, LengthsDiffer, Overlap:
  // the change it is about. NoKeys: the first of the changes without keys.
  std::int64_t change = 0;
  std::int64_t lastChange = 0;    // NoKeys: the last of them
  std::int64_t overlapped = 0;    // Overlap: the earlier change whose bytes it touches
  // NoKeys, BeyondMulti: Multi's value as written, nothing without a Multi
  // key; and how many changes are read (1 when Multi reads change 0 only).
  std::optional<std::string> multi;
  std::int64_t changesRead = 0;

  ChangeFault fault = ChangeFault::None;  // Malformed
  // NoOffset: the Offset key is there but empty (otherwise missing).
  // NeverMatches: SearchData is empty (otherwise in lower case).
  bool empty = false;
  std::string offsetText;     // OffsetText: the Offset's value
  std::uint32_t offset = 0;   // OffsetText: what it reads as; Overlap: the first byte both touch
  std::size_t searchBytes = 0;   // LengthsDiffer
  std::size_t replaceBytes = 0;  // LengthsDiffer

  // Unheld: how many characters on the line, and whether they were lost in
  // the conversion of a UTF-8 or UTF-16 file (otherwise they are the byte 98
  // of a Windows-1251 file, which means nothing).
  std::size_t characters = 0;
  bool converted = false;

  // The last finding listed of its kind: how many more of that kind there
  // are, counted but not listed (LintPlugin lists kListedPerKind of a kind).
  std::size_t more = 0;
};

// A plugin of a million junk lines has a million findings of one kind; a few
// of them say all there is, and the rest are counted.
inline constexpr std::size_t kListedPerKind = 20;

// The findings for a plugin file's bytes as stored (a byte-order mark is
// followed as the reader follows it), ordered by line; empty when there is
// nothing to say. Of each kind the first kListedPerKind found are listed,
// the last of them with the count of the others.
[[nodiscard]] std::vector<LintFinding> LintPlugin(std::string_view fileBytes);

}  // namespace vostrel
