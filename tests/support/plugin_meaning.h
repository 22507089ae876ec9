#pragma once
// What a patch run makes of a plugin file, change by change: the runner's
// steps in order, and for each change its texts as the reader gives them and
// the fault it is refused for. Two files with equal meanings patch every image
// alike. Header only, for the tests and the fuzz targets: the caller links
// the engine.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_check.h"
#include "engine/plugin_file.h"
#include "engine/plugin_runner.h"
#include "platform/large_pages.h"

namespace vostrel::test {

struct ChangeMeaning {
  PluginRunner::Step::Kind kind = PluginRunner::Step::Kind::Done;
  std::int64_t skipped = 0;  // Skipped: how many alike changes
  std::int32_t index = 0;
  std::string offset;
  std::string search;
  std::string replace;
  bool searchCutAtNul = false;
  bool replaceCutAtNul = false;
  ChangeFault fault = ChangeFault::None;

  friend bool operator==(const ChangeMeaning&, const ChangeMeaning&) = default;
};

// Every step a patch run takes through the plugin in `bytes` (a file's bytes
// as stored), the closing Done left out.
[[nodiscard]] inline std::vector<ChangeMeaning> PluginMeaning(std::string_view bytes) {
  PluginRunner runner;
  runner.StorePlNm("plugin.vrx", PluginFile::FromBytes(LargeString(bytes)), Direction::Apply, UINT32_MAX);
  std::vector<ChangeMeaning> steps;
  for (PluginRunner::Step step = runner.doPl(); step.kind != PluginRunner::Step::Kind::Done; step = runner.doPl()) {
    ChangeMeaning& meaning = steps.emplace_back();
    meaning.kind = step.kind;
    meaning.skipped = step.skipped;
    if (step.kind != PluginRunner::Step::Kind::Change) continue;
    const CurrentChange& change = runner.current();
    meaning.index = change.index;
    meaning.offset = change.texts.offset;
    meaning.search = change.texts.search;
    meaning.replace = change.texts.replace;
    meaning.searchCutAtNul = change.texts.searchCutAtNul;
    meaning.replaceCutAtNul = change.texts.replaceCutAtNul;
    meaning.fault = change.fault;
  }
  return steps;
}

// For GoogleTest's messages: the change with its texts escaped.
inline void PrintTo(const ChangeMeaning& meaning, std::ostream* out) {
  const auto quoted = [out](std::string_view text) {
    *out << '"';
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        *out << "\\x" << kDigits[byte >> 4] << kDigits[byte & 15];
      } else {
        *out << c;
      }
    }
    *out << '"';
  };
  if (meaning.kind == PluginRunner::Step::Kind::Skipped) {
    *out << "skipped " << meaning.skipped;
    return;
  }
  *out << "change " << meaning.index << ": Offset ";
  quoted(meaning.offset);
  *out << (meaning.searchCutAtNul ? " SearchData (cut) " : " SearchData ");
  quoted(meaning.search);
  *out << (meaning.replaceCutAtNul ? " ReplaceData (cut) " : " ReplaceData ");
  quoted(meaning.replace);
  const std::string_view fault = FaultWords(meaning.fault);
  *out << (fault.empty() ? std::string_view(" well-formed") : std::string_view(" refused: ")) << fault;
}

}  // namespace vostrel::test
