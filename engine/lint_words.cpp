/*
 * Turns each lint finding into one sentence, in English or Russian, picking the words by the
 * finding's kind and filling in only the fields that kind sets (change numbers, key names, lines,
 * byte counts). The per-kind text comes from WordsEn and WordsRu. The public functions add what
 * every kind shares: the count of like findings that were not listed, and for the Russian window
 * form a line prefix and the joining of several findings. Key names come from text/plugin_keys.h,
 * so the words follow the names the reader uses.
 */
#include "engine/lint_words.h"

#include "text/hex.h"
#include "text/plugin_keys.h"
#include "text/russian_count.h"

namespace vostrel {

namespace {

// Takes a 64-bit value because NoKeys runs may end at a Multi-derived count held in std::int64_t.
std::string Number(std::int64_t value) { return std::to_string(value); }

// Offsets are written through IntToHex with width 8, the width of offsets in plugin files, e.g.
// 0012AB34.
std::string Offset(std::uint32_t offset) { return IntToHex(offset, 8); }

// "Multi=3", or the key's absence in the language's words.
std::string MultiEn(const LintFinding& finding) {
  // finding.multi holds Multi's value as written, already in UTF-8; absent means the section has
  // no Multi key at all.
  const std::string name(kMultiKey.name);
  return finding.multi ? name + "=" + *finding.multi : "no " + name;
}

std::string MultiRu(const LintFinding& finding) {
  const std::string name(kMultiKey.name);
  return finding.multi ? name + "=" + *finding.multi : "ключа " + name + " нет";
}

}  // namespace

// A kind reads only the fields its finding sets, e.g. readLine for SecondSection and DuplicateKey,
// offset for OffsetText and Overlap.
static std::string WordsEn(const LintFinding& f) {
  const std::string change = "change " + Number(f.change);
  switch (f.kind) {
    case LintKind::NoSection:
      return "no " + PluginSectionHeader() + " section: nothing is read";
    case LintKind::SecondSection:
      return "a second " + PluginSectionHeader() + " section, never read: line " + std::to_string(f.readLine) +
             " starts the one read";
    case LintKind::DuplicateKey:
      return f.key + " again, ignored: the one on line " + std::to_string(f.readLine) + " is read";
    case LintKind::UnknownKey:
      return f.key.empty() ? "a value without a key, ignored" : "unknown key " + f.key + ", ignored";
    case LintKind::NoKeys: {
      // A run of one change reads "change 4 has no keys", a longer run, e.g. change 1 and
      // lastChange 2 with Multi=5, reads "changes 1 to 2 have no keys (Multi=5)".
      const std::string which = f.change == f.lastChange
                                    ? change + " has no keys"
                                    : "changes " + Number(f.change) + " to " + Number(f.lastChange) + " have no keys";
      return which + " (" + MultiEn(f) + ")";
    }
    case LintKind::BeyondMulti: {
      std::string why;
      // changesRead is the count the reader uses: above 1 only when Multi is 2 or more, so Multi=3
      // gives "Multi=3 reads changes 0 to 2". Otherwise the words tell a Multi of 1, 0 or less
      // apart from no Multi key.
      if (f.changesRead > 1) {
        why = MultiEn(f) + " reads changes 0 to " + Number(f.changesRead - 1);
      } else if (f.multi) {
        why = MultiEn(f) + " reads change 0 only";
      } else {
        why = "without " + std::string(kMultiKey.name) + " only change 0 is read";
      }
      return f.key + " is ignored: " + why;
    }
    case LintKind::Malformed:
      return change + ": " + std::string(FaultWords(f.fault));
    case LintKind::NoOffset:
      // f.empty separates a key present with an empty value from a key that is not there; both
      // read as offset 0.
      return change + (f.empty ? ": " + f.key + " empty" : ": no " + f.key) + ", so it reads as offset 0";
    case LintKind::OffsetText:
      return change + ": " + f.key + "=" + f.offsetText + " reads as offset " + Offset(f.offset);
    case LintKind::NeverMatches:
      return change + ": " + f.key + (f.empty ? " empty never matches" : " in lower case never matches");
    case LintKind::LengthsDiffer:
      return change + ": " + f.key + " has " + std::to_string(f.searchBytes) + " bytes, " + f.replaceKey + " " +
             std::to_string(f.replaceBytes);
    case LintKind::Overlap:
      return change + " overlaps change " + Number(f.overlapped) + " at " + Offset(f.offset);
    // converted is set when the file began with a byte-order mark and characters outside
    // Windows-1251 became '?'. Without it, the count is of bytes 98, which have no character.
    case LintKind::Unheld:
      return std::to_string(f.characters) + (f.characters == 1 ? " character" : " characters") +
             (f.converted ? " that Windows-1251 cannot hold, read as '?'"
                          : " without a meaning in Windows-1251 (byte 98)");
  }
  // Reached only for a kind that no case names.
  return {};
}

static std::string WordsRu(const LintFinding& f) {
  const std::string change = "изменение " + Number(f.change);
  switch (f.kind) {
    case LintKind::NoSection:
      return "нет раздела " + PluginSectionHeader() + ": из файла ничего не читается";
    case LintKind::SecondSection:
      return "второй раздел " + PluginSectionHeader() + " не читается: читается раздел со строки " +
             std::to_string(f.readLine);
    case LintKind::DuplicateKey:
      return "ключ " + f.key + " повторяется и пропускается: читается ключ со строки " + std::to_string(f.readLine);
    case LintKind::UnknownKey:
      return f.key.empty() ? "значение без ключа пропускается" : "неизвестный ключ " + f.key + " пропускается";
    case LintKind::NoKeys: {
      const std::string which = f.change == f.lastChange
                                    ? "у изменения " + Number(f.change)
                                    : "у изменений с " + Number(f.change) + " по " + Number(f.lastChange);
      return which + " нет ключей (" + MultiRu(f) + ")";
    }
    case LintKind::BeyondMulti: {
      std::string why;
      if (f.changesRead > 1) {
        why = "при " + MultiRu(f) + " читаются изменения с 0 по " + Number(f.changesRead - 1);
      } else if (f.multi) {
        why = "при " + MultiRu(f) + " читается только изменение 0";
      } else {
        why = "без ключа " + std::string(kMultiKey.name) + " читается только изменение 0";
      }
      return "ключ " + f.key + " пропускается: " + why;
    }
    case LintKind::Malformed:
      return change + ": " + std::string(FaultWordsRu(f.fault));
    case LintKind::NoOffset:
      return change + (f.empty ? ": пустое значение " + f.key : ": нет ключа " + f.key) +
             ", смещение читается как 0";
    case LintKind::OffsetText:
      return change + ": " + f.key + "=" + f.offsetText + " читается как смещение " + Offset(f.offset);
    case LintKind::NeverMatches:
      return change + (f.empty ? ": пустое значение " + f.key : ": " + f.key + " в нижнем регистре") +
             " никогда не совпадёт с прошивкой";
    case LintKind::LengthsDiffer:
      // RussianCount puts the noun in the form the number needs, so the byte counts agree in
      // Russian.
      return change + ": в " + f.key + " " + RussianCount(f.searchBytes, kByteNoun) + ", а в " + f.replaceKey +
             " " + RussianCount(f.replaceBytes, kByteNoun);
    case LintKind::Overlap:
      return change + " пересекается с изменением " + Number(f.overlapped) + " по смещению " + Offset(f.offset);
    case LintKind::Unheld:
      // In the converted case, the relative clause agrees with the count: the singular form when
      // RussianNounFor picks the noun's singular, the plural otherwise.
      if (!f.converted) return RussianCount(f.characters, kCharacterNoun) + " без значения в Windows-1251 (байт 98)";
      return RussianCount(f.characters, kCharacterNoun) +
             (RussianNounFor(f.characters, kCharacterNoun) == kCharacterNoun.one
                  ? ", которого нет в Windows-1251, читается как '?'"
                  : ", которых нет в Windows-1251, читаются как '?'");
  }
  return {};
}

std::string LintFindingText(const LintFinding& finding) {
  std::string text = WordsEn(finding);
  // more is set only on a kind's last kept finding and counts the findings of that kind that were
  // counted but not kept.
  if (finding.more != 0) text += " (and " + std::to_string(finding.more) + " more like it)";
  return text;
}

std::string LintFindingTextRu(const LintFinding& finding) {
  std::string text = WordsRu(finding);
  if (finding.more != 0) text += " (и ещё таких же: " + std::to_string(finding.more) + ")";
  return text;
}

std::string LintFindingLineRu(const LintFinding& finding) {
  std::string line;
  if (finding.line != 0) line = "строка " + std::to_string(finding.line) + ": ";
  return line + LintFindingTextRu(finding);
}

std::string LintFindingLinesRu(const std::vector<LintFinding>& findings) {
  std::string lines;
  for (const LintFinding& finding : findings) {
    // The separator goes only between findings, so there is no trailing '\n', and no findings give
    // empty text.
    if (!lines.empty()) lines += '\n';
    lines += LintFindingLineRu(finding);
  }
  return lines;
}

}  // namespace vostrel
