#include "engine/plugin_lint.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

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

// The findings as they are found: kListedPerKind of each kind kept, the rest
// of a kind counted, so memory follows the kinds, not the lines.
class Findings {
 public:
  // A finding to fill in: one that is kept, or a scratch one past the limit.
  LintFinding& add(std::size_t line, LintKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    LintFinding* finding = &m_scratch;
    if (m_listed[k] < kListedPerKind) {
      ++m_listed[k];
      m_last[k] = m_kept.size();
      finding = &m_kept.emplace_back();
    } else {
      ++m_more[k];
      m_scratch = {};
    }
    finding->line = line;
    finding->kind = kind;
    return *finding;
  }

  // Whether a finding of `kind` would be listed: one that would not needs no
  // words of its own.
  [[nodiscard]] bool lists(LintKind kind) const noexcept {
    return m_listed[static_cast<std::size_t>(kind)] < kListedPerKind;
  }

  // The kept findings, ordered by line, each kind's last one with its count.
  std::vector<LintFinding> take() && {
    for (std::size_t k = 0; k < kKinds; ++k) {
      if (m_more[k] != 0) m_kept[m_last[k]].more = m_more[k];
    }
    std::stable_sort(m_kept.begin(), m_kept.end(),
                     [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; });
    return std::move(m_kept);
  }

 private:
  static constexpr std::size_t kKinds = static_cast<std::size_t>(LintKind::Unheld) + 1;
  std::vector<LintFinding> m_kept;
  LintFinding m_scratch;
  std::array<std::size_t, kKinds> m_listed{};
  std::array<std::size_t, kKinds> m_more{};
  std::array<std::size_t, kKinds> m_last{};
};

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
                Findings& findings) {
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
    LintFinding& finding = findings.add(line, LintKind::Unheld);
    finding.characters = count;
    finding.converted = converted;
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

void FindOverlaps(std::vector<Span>& spans, Findings& findings) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.from != b.from ? a.from < b.from : a.index < b.index; });
  const Span* reach = nullptr;  // of the spans so far, the one that reaches farthest
  for (const Span& span : spans) {
    if (reach != nullptr && span.from < reach->to) {
      LintFinding& finding = findings.add(span.line, LintKind::Overlap);
      finding.change = span.index;
      finding.overlapped = reach->index;
      finding.offset = static_cast<std::uint32_t>(span.from);
    }
    if (reach == nullptr || span.to > reach->to) reach = &span;
  }
}

class Linter {
 public:
  Linter(std::string_view bytes, Findings& findings)
      : m_plugin(PluginFile::FromText(std::string(bytes))), m_findings(findings) {}

  void walk(std::string_view text);
  [[nodiscard]] bool sectionFound() const noexcept { return m_sectionLine != 0; }
  void checkChanges();

 private:
  [[nodiscard]] std::size_t lineOf(std::string_view key) const {
    const auto it = m_firstLine.find(key);
    return it == m_firstLine.end() ? 0 : it->second;
  }
  // Multi's value as written, nothing without the key.
  [[nodiscard]] std::optional<std::string> multiValue() const;
  void findKeylessChanges(std::int64_t count);
  void checkChange(std::int32_t index, std::vector<Span>& spans);
  LintFinding& add(std::size_t line, LintKind kind) { return m_findings.add(line, kind); }

  PluginFile m_plugin;
  Findings& m_findings;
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
        add(line.number, LintKind::SecondSection).readLine = m_sectionLine;
      } else {
        m_sectionLine = line.number;
        inside = true;
      }
      return true;
    }
    if (!inside) return true;
    const auto [first, isNew] = m_firstLine.try_emplace(line.name, line.number);
    if (!isNew) {
      const bool words = m_findings.lists(LintKind::DuplicateKey);
      LintFinding& finding = add(line.number, LintKind::DuplicateKey);
      if (words) finding.key = Shown(line.name);
      finding.readLine = first->second;
    } else if (const auto numbered = IniSection::NumberedKeyOf(line.name, PluginFile::kChangeKeys)) {
      m_numbered.push_back({line.name, numbered->index, line.number});
    } else if (line.name.empty() || !IsKnownKey(line.name)) {
      const bool words = m_findings.lists(LintKind::UnknownKey);
      LintFinding& finding = add(line.number, LintKind::UnknownKey);
      if (words) finding.key = Shown(line.name);
    }
    return true;
  });
}

std::optional<std::string> Linter::multiValue() const {
  const auto multi = m_plugin.section().find(kMultiKey.name);
  if (!multi) return std::nullopt;
  return Shown(*multi);
}

// Changes that Multi counts but no key names: each run of them is one finding.
void Linter::findKeylessChanges(std::int64_t count) {
  const std::size_t line = lineOf(kMultiKey.name) != 0 ? lineOf(kMultiKey.name) : m_sectionLine;
  const auto report = [&](std::int64_t from, std::int64_t to) {  // [from, to)
    if (from >= to) return;
    LintFinding& finding = add(line, LintKind::NoKeys);
    finding.change = from;
    finding.lastChange = to - 1;
    finding.multi = multiValue();
    finding.changesRead = count;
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
  const auto addFor = [&](std::size_t line, LintKind kind) -> LintFinding& {
    LintFinding& finding = add(line, kind);
    finding.change = index;
    return finding;
  };

  if (const ChangeFault fault = CheckChange(texts); fault != ChangeFault::None) {
    std::size_t line = offsetLine;
    if (fault == ChangeFault::SearchNotHex || fault == ChangeFault::SearchOddLength) line = searchLine;
    if (fault == ChangeFault::ReplaceNotHex || fault == ChangeFault::ReplaceOddLength) line = replaceLine;
    if (fault == ChangeFault::ReplaceEmpty) line = replaceLine != 0 ? replaceLine : searchLine;
    addFor(line != 0 ? line : firstLine, LintKind::Malformed).fault = fault;
    return;
  }
  if (offsetLine == 0) {
    addFor(firstLine, LintKind::NoOffset).key = keys[0];
  } else if (texts.offset.empty() && (!texts.search.empty() || !texts.replace.empty())) {
    LintFinding& finding = addFor(offsetLine, LintKind::NoOffset);
    finding.key = keys[0];
    finding.empty = true;
  } else if (LeadingHexDigits(texts.offset) < texts.offset.size()) {
    LintFinding& finding = addFor(offsetLine, LintKind::OffsetText);
    finding.key = keys[0];
    finding.offsetText = Shown(texts.offset);
    finding.offset = HexToInt(texts.offset);
  }
  // CheckChange let the texts through: hex digits of even length, so a
  // SearchData that cannot match is empty or in lower case.
  if (!CanEverMatch(texts.search) && !texts.replace.empty()) {
    LintFinding& finding = addFor(searchLine != 0 ? searchLine : replaceLine, LintKind::NeverMatches);
    finding.key = keys[1];
    finding.empty = texts.search.empty();
    return;
  }
  const std::size_t searchBytes = texts.search.size() / 2;
  const std::size_t replaceBytes = texts.replace.size() / 2;
  if (searchBytes != replaceBytes) {
    LintFinding& finding = addFor(replaceLine, LintKind::LengthsDiffer);
    finding.key = keys[1];
    finding.replaceKey = keys[2];
    finding.searchBytes = searchBytes;
    finding.replaceBytes = replaceBytes;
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
    LintFinding& finding = add(numbered.line, LintKind::BeyondMulti);
    finding.key = Shown(numbered.key);
    finding.multi = multiValue();
    finding.changesRead = count;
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
  Findings findings;
  std::string text(fileBytes);
  std::vector<std::size_t> unheld;
  text.resize(FileTextToCp1251(text.data(), text.size(), unheld));
  FindUnheld(fileBytes, text, unheld, findings);

  Linter linter(fileBytes, findings);
  linter.walk(text);
  if (linter.sectionFound()) {
    linter.checkChanges();
  } else {
    findings.add(0, LintKind::NoSection);
  }
  return std::move(findings).take();
}

}  // namespace vostrel
