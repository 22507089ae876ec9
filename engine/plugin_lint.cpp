#include "engine/plugin_lint.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "engine/change_check.h"
#include "engine/ini_lines.h"
#include "engine/plugin_file.h"
#include "text/ascii.h"
#include "text/cp1251.h"
#include "text/hex.h"
#include "text/plugin_keys.h"

namespace vostrel {

namespace {

constexpr unsigned char kNoCharacterByte = 0x98;  // the one byte Windows-1251 leaves without a character

bool IsKnownKey(std::string_view key) {
  return std::any_of(kPluginKeys.begin(), kPluginKeys.end(),
                     [key](const PluginKey& known) { return EqualsFolded(key, known.name); });
}

std::string Shown(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

std::string Change(std::int64_t index) { return "change " + std::to_string(index); }

// Line numbers of offsets in a text, by the reader's line ends.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text) : m_starts(IniLineStarts(text)) {}
  [[nodiscard]] std::size_t lineOf(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin());
  }

 private:
  std::vector<std::size_t> m_starts;
};

// The lines where characters were lost on the way to Windows-1251, one
// finding per line. A file with a byte-order mark was converted; one without
// is Windows-1251 already, where only the byte 98 means nothing.
void FindUnheld(std::string_view bytes, std::string_view text, const std::vector<std::size_t>& unheld,
                std::vector<LintFinding>& findings) {
  const bool converted = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE");
  std::vector<std::size_t> lost = unheld;
  if (!converted) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (static_cast<unsigned char>(text[i]) == kNoCharacterByte) lost.push_back(i);
    }
  }
  if (lost.empty()) return;
  const LineIndex lines(text);
  std::size_t count = 0;
  for (std::size_t i = 0; i < lost.size(); ++i) {
    ++count;
    const std::size_t line = lines.lineOf(lost[i]);
    if (i + 1 < lost.size() && lines.lineOf(lost[i + 1]) == line) continue;
    std::string words = std::to_string(count) + (count == 1 ? " character" : " characters");
    words += converted ? " that Windows-1251 cannot hold, read as '?'" : " without a meaning in Windows-1251 (byte 98)";
    findings.push_back({line, LintKind::Unheld, std::move(words)});
    count = 0;
  }
}

// One change's bytes, for the overlap check.
struct Span {
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // past the last byte
  std::int32_t index = 0;
  std::size_t line = 0;
};

void FindOverlaps(std::vector<Span>& spans, std::vector<LintFinding>& findings) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.from != b.from ? a.from < b.from : a.index < b.index; });
  const Span* reach = nullptr;  // of the spans so far, the one that reaches farthest
  for (const Span& span : spans) {
    if (reach != nullptr && span.from < reach->to) {
      findings.push_back({span.line, LintKind::Overlap,
                          Change(span.index) + " overlaps " + Change(reach->index) + " at " +
                              IntToHex(static_cast<std::uint32_t>(span.from), 8)});
    }
    if (reach == nullptr || span.to > reach->to) reach = &span;
  }
}

class Linter {
 public:
  Linter(std::string_view bytes, std::vector<LintFinding>& findings)
      : m_plugin(PluginFile::FromText(std::string(bytes))), m_findings(findings) {}

  void walk(std::string_view text);
  [[nodiscard]] bool sectionFound() const noexcept { return m_sectionLine != 0; }
  void checkChanges();

 private:
  [[nodiscard]] std::size_t lineOf(std::string_view key) const {
    const auto it = m_firstLine.find(key);
    return it == m_firstLine.end() ? 0 : it->second;
  }
  [[nodiscard]] std::string multiWords() const;
  void findKeylessChanges(std::int64_t count);
  void checkChange(std::int32_t index, std::vector<Span>& spans);
  void add(std::size_t line, LintKind kind, std::string text) { m_findings.push_back({line, kind, std::move(text)}); }

  PluginFile m_plugin;
  std::vector<LintFinding>& m_findings;
  std::size_t m_sectionLine = 0;
  // Every key of the [Plugin] section, with the line that is read.
  std::unordered_map<std::string_view, std::size_t, IniSection::FoldHash, IniSection::FoldEqual> m_firstLine;
  struct NumberedLine {
    std::string_view key;
    std::int32_t index;
    std::size_t line;
  };
  std::vector<NumberedLine> m_numbered;
};

void Linter::walk(std::string_view text) {
  m_firstLine.reserve(text.size() / 32);  // a change key line takes some thirty bytes
  bool inside = false;
  ForEachIniLine(text, [&](const IniLine& line) {
    if (line.section) {
      inside = false;  // the reader reads the first [Plugin] section only
      if (!EqualsFolded(line.name, kPluginSection)) return true;
      if (m_sectionLine != 0) {
        add(line.number, LintKind::SecondSection,
            "a second " + PluginSectionHeader() + " section, never read: line " + std::to_string(m_sectionLine) +
                " starts the one read");
      } else {
        m_sectionLine = line.number;
        inside = true;
      }
      return true;
    }
    if (!inside) return true;
    const auto [first, isNew] = m_firstLine.try_emplace(line.name, line.number);
    if (!isNew) {
      add(line.number, LintKind::DuplicateKey,
          Shown(line.name) + " again, ignored: the one on line " + std::to_string(first->second) + " is read");
    } else if (const auto numbered = IniSection::NumberedKeyOf(line.name, PluginFile::kChangeKeys)) {
      m_numbered.push_back({line.name, numbered->index, line.number});
    } else if (line.name.empty()) {
      add(line.number, LintKind::UnknownKey, "a value without a key, ignored");
    } else if (!IsKnownKey(line.name)) {
      add(line.number, LintKind::UnknownKey, "unknown key " + Shown(line.name) + ", ignored");
    }
    return true;
  });
}

std::string Linter::multiWords() const {
  const std::string name(kMultiKey.name);
  const auto multi = m_plugin.section().find(name);
  return multi ? name + "=" + Shown(*multi) : "no " + name;
}

// Changes that Multi counts but no key names: each run of them is one finding.
void Linter::findKeylessChanges(std::int64_t count) {
  const std::size_t line = lineOf(kMultiKey.name) != 0 ? lineOf(kMultiKey.name) : m_sectionLine;
  const auto report = [&](std::int64_t from, std::int64_t to) {  // [from, to)
    if (from >= to) return;
    std::string words = to - from == 1 ? Change(from) + " has no keys"
                                       : "changes " + std::to_string(from) + " to " + std::to_string(to - 1) +
                                             " have no keys";
    add(line, LintKind::NoKeys, words + " (" + multiWords() + ")");
  };
  std::int64_t next = 0;  // the first change not yet known to have keys
  if (std::any_of(PluginFile::kChangeKeys.begin(), PluginFile::kChangeKeys.end(),
                  [this](std::string_view key) { return lineOf(key) != 0; })) {
    next = 1;
  }
  for (const std::int32_t index : m_plugin.numberedChanges()) {
    if (index >= count) break;
    report(next, index);
    next = std::int64_t{index} + 1;
  }
  report(next, count);
}

void Linter::checkChange(std::int32_t index, std::vector<Span>& spans) {
  const PluginFile::ChangeTexts texts = m_plugin.changeTexts(index);
  std::array<std::string, 3> keys;
  std::array<std::size_t, 3> lines{};
  for (std::size_t which = 0; which < keys.size(); ++which) {
    keys[which] = ChangeKeyName(PluginFile::kChangeKeys[which], index).view();
    lines[which] = lineOf(keys[which]);
  }
  const auto [offsetLine, searchLine, replaceLine] = lines;
  std::size_t firstLine = 0;
  for (const std::size_t line : lines) {
    if (line != 0 && (firstLine == 0 || line < firstLine)) firstLine = line;
  }
  if (firstLine == 0) return;  // no keys: Multi's finding names it
  const std::string change = Change(index) + ": ";

  if (const ChangeFault fault = CheckChange(texts); fault != ChangeFault::None) {
    std::size_t line = offsetLine;
    if (fault == ChangeFault::SearchNotHex || fault == ChangeFault::SearchOddLength) line = searchLine;
    if (fault == ChangeFault::ReplaceNotHex || fault == ChangeFault::ReplaceOddLength) line = replaceLine;
    if (fault == ChangeFault::ReplaceEmpty) line = replaceLine != 0 ? replaceLine : searchLine;
    add(line != 0 ? line : firstLine, LintKind::Malformed, change + std::string(FaultWords(fault)));
    return;
  }
  if (offsetLine == 0) {
    add(firstLine, LintKind::NoOffset, change + "no " + keys[0] + ", so it reads as offset 0");
  } else if (texts.offset.empty() && (!texts.search.empty() || !texts.replace.empty())) {
    add(offsetLine, LintKind::NoOffset, change + keys[0] + " empty, so it reads as offset 0");
  } else if (LeadingHexDigits(texts.offset) < texts.offset.size()) {
    add(offsetLine, LintKind::OffsetText,
        change + keys[0] + "=" + Shown(texts.offset) + " reads as offset " + IntToHex(HexToInt(texts.offset), 8));
  }
  // CheckChange let the texts through: hex digits of even length, so a
  // SearchData that cannot match is empty or in lower case.
  if (!CanEverMatch(texts.search) && !texts.replace.empty()) {
    const char* const why = texts.search.empty() ? " empty never matches" : " in lower case never matches";
    add(searchLine != 0 ? searchLine : replaceLine, LintKind::NeverMatches, change + keys[1] + why);
    return;
  }
  const std::size_t searchBytes = texts.search.size() / 2;
  const std::size_t replaceBytes = texts.replace.size() / 2;
  if (searchBytes != replaceBytes) {
    add(replaceLine, LintKind::LengthsDiffer,
        change + keys[1] + " has " + std::to_string(searchBytes) + " bytes, " + keys[2] + " " +
            std::to_string(replaceBytes));
  }
  if (const std::size_t bytes = std::max(searchBytes, replaceBytes); bytes > 0) {
    const std::uint64_t from = HexToInt(texts.offset);
    spans.push_back({from, from + bytes, index, offsetLine != 0 ? offsetLine : firstLine});
  }
}

void Linter::checkChanges() {
  const std::int32_t multi = m_plugin.Multi();
  const std::int64_t count = multi >= 2 ? multi : 1;
  findKeylessChanges(count);
  for (const NumberedLine& numbered : m_numbered) {
    if (numbered.index < count) continue;
    std::string why;
    if (count > 1) {
      why = multiWords() + " reads changes 0 to " + std::to_string(count - 1);
    } else if (m_plugin.section().find(kMultiKey.name)) {
      why = multiWords() + " reads change 0 only";
    } else {
      why = "without " + std::string(kMultiKey.name) + " only change 0 is read";
    }
    add(numbered.line, LintKind::BeyondMulti, Shown(numbered.key) + " is ignored: " + why);
  }

  std::vector<Span> spans;
  checkChange(0, spans);
  for (const std::int32_t index : m_plugin.numberedChanges()) {
    if (index >= count) break;
    checkChange(index, spans);
  }
  FindOverlaps(spans, m_findings);
}

}  // namespace

std::vector<LintFinding> LintPlugin(std::string_view fileBytes) {
  std::vector<LintFinding> findings;
  std::string text(fileBytes);
  std::vector<std::size_t> unheld;
  text.resize(FileTextToCp1251(text.data(), text.size(), unheld));
  FindUnheld(fileBytes, text, unheld, findings);

  Linter linter(fileBytes, findings);
  linter.walk(text);
  if (linter.sectionFound()) {
    linter.checkChanges();
  } else {
    findings.push_back({0, LintKind::NoSection, "no " + PluginSectionHeader() + " section: nothing is read"});
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; });
  return findings;
}

std::string FindingLines(const std::vector<LintFinding>& findings) {
  std::string lines;
  for (const LintFinding& finding : findings) {
    if (!lines.empty()) lines += '\n';
    if (finding.line != 0) lines += "строка " + std::to_string(finding.line) + ": ";
    lines += finding.text;
  }
  return lines;
}

}  // namespace vostrel
