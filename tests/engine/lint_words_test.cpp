/*
 * Tests the Russian wording of lint findings. LintPlugin reads a plugin file's text and returns
 * its findings, and LintFindingLineRu words each finding together with its line. LintFindingTextRu
 * words a finding without the line part and is compared with the English LintFindingText built
 * from FaultWords. Each row of the first table holds one file and the exact lines it must give, so
 * the row also fixes which findings that file raises and in what order.
 */
#include "engine/lint_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

// Each kind of finding, in every form it takes, as the windows word it. (Its
// English words, vostrel-cli's, are held by plugin_lint_test.)
TEST(LintFindingTextRu, WordsEveryKindInRussian) {
  struct Case {
    std::string name;
    std::string file;
    std::vector<std::string> lines;  // LintFindingLineRu of each finding
  };
  // change0 and change1 are complete, well-formed changes, so a row built from them raises only
  // the finding it is written for.
  const std::string change0 = "Offset=00000010\r\nSearchData=AABB\r\nReplaceData=CCDD\r\n";
  const std::string change1 = "Offset1=00000020\r\nSearchData1=1122\r\nReplaceData1=3344\r\n";
  // Missing changes are reported on the Multi line, or on the header line when there is no Multi.
  // With Multi=3 and changes 0 and 1 present only change 2 is missing, and Multi=5 with only
  // change 0 gives changes 1 to 4. For overlap, change0 at 10 with two bytes covers 10 and 11, so
  // change1 at 11 overlaps at 00000011. The count words follow Russian plural forms for 1, 2 and
  // 5.
  const Case cases[] = {
      {"no section", "Offset=10\r\n", {"нет раздела [Plugin]: из файла ничего не читается"}},
      {"a second section", "[Plugin]\r\n" + change0 + "[ plugin ]\r\n",
       {"строка 5: второй раздел [Plugin] не читается: читается раздел со строки 1"}},
      {"a key given twice", "[Plugin]\r\n" + change0 + "searchdata = 1234\r\n",
       {"строка 5: ключ searchdata повторяется и пропускается: читается ключ со строки 3"}},
      {"an unknown key", "[Plugin]\r\nAutor=Me\r\n" + change0, {"строка 2: неизвестный ключ Autor пропускается"}},
      {"a value without a key", "[Plugin]\r\n" + change0 + "=AB\r\n", {"строка 5: значение без ключа пропускается"}},
      {"one change without keys", "[Plugin]\r\nMulti=3\r\n" + change0 + change1,
       {"строка 2: у изменения 2 нет ключей (Multi=3)"}},
      {"several changes without keys", "[Plugin]\r\n" + change0 + "Multi=5\r\n",
       {"строка 5: у изменений с 1 по 4 нет ключей (Multi=5)"}},
      {"no change keys, no Multi", test::CrLfLines({"[Plugin]", "Author=A"}),
       {"строка 1: у изменения 0 нет ключей (ключа Multi нет)"}},
      {"a key beyond Multi", "[Plugin]\r\nMulti=2\r\n" + change0 + change1 + "Offset2=30\r\n",
       {"строка 9: ключ Offset2 пропускается: при Multi=2 читаются изменения с 0 по 1"}},
      {"a key beyond Multi=1", "[Plugin]\r\nMulti=1\r\n" + change0 + "Offset1=30\r\n",
       {"строка 6: ключ Offset1 пропускается: при Multi=1 читается только изменение 0"}},
      {"a key without Multi", "[Plugin]\r\n" + change0 + "Offset1=20\r\n",
       {"строка 5: ключ Offset1 пропускается: без ключа Multi читается только изменение 0"}},
      {"malformed", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=AABBC", "ReplaceData=112233"}),
       {"строка 3: изменение 0: в SearchData нечётное число цифр"}},
      {"no Offset", test::CrLfLines({"[Plugin]", "SearchData=AA", "ReplaceData=BB"}),
       {"строка 2: изменение 0: нет ключа Offset, смещение читается как 0"}},
      {"empty Offset", test::CrLfLines({"[Plugin]", "Offset=", "SearchData=AA", "ReplaceData=BB"}),
       {"строка 2: изменение 0: пустое значение Offset, смещение читается как 0"}},
      {"text after the Offset's digits", test::CrLfLines({"[Plugin]", "Offset=00000040 junk", "SearchData=AA", "ReplaceData=BB"}),
       {"строка 2: изменение 0: Offset=00000040 junk читается как смещение 00000040"}},
      {"lower-case SearchData", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=aabb", "ReplaceData=CCDD"}),
       {"строка 3: изменение 0: SearchData в нижнем регистре никогда не совпадёт с прошивкой"}},
      {"empty SearchData", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=", "ReplaceData=CCDD"}),
       {"строка 3: изменение 0: пустое значение SearchData никогда не совпадёт с прошивкой"}},
      {"lengths differ", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=AABB", "ReplaceData=CC"}),
       {"строка 4: изменение 0: в SearchData 2 байта, а в ReplaceData 1 байт"}},
      {"numbered lengths differ", "[Plugin]\r\nMulti=2\r\n" + change0 +
                                      "Offset1=40\r\nSearchData1=00112233445566778899\r\nReplaceData1=00\r\n",
       {"строка 8: изменение 1: в SearchData1 10 байт, а в ReplaceData1 1 байт"}},
      {"changes overlap", "[Plugin]\r\nMulti=2\r\n" + change0 + "Offset1=00000011\r\nSearchData1=DD\r\nReplaceData1=EE\r\n",
       {"строка 6: изменение 1 пересекается с изменением 0 по смещению 00000011"}},
      {"one character lost", "\xEF\xBB\xBF[Plugin]\r\nAuthor=\xE2\x9C\x93\r\n" + change0,
       {"строка 2: 1 символ, которого нет в Windows-1251, читается как '?'"}},
      {"characters lost", "\xEF\xBB\xBF[Plugin]\r\nAuthor=Zo\xC3\xAB \xE2\x9C\x93 Ёж\r\n" + change0,
       {"строка 2: 2 символа, которых нет в Windows-1251, читаются как '?'"}},
      {"byte 98", "[Plugin]\r\ninfo=\x98\x98\x98\x98\x98\r\n" + change0,
       {"строка 2: 5 символов без значения в Windows-1251 (байт 98)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LintFinding> findings = LintPlugin(c.file);
    std::vector<std::string> lines;
    for (const LintFinding& finding : findings) lines.push_back(LintFindingLineRu(finding));
    // Comparing whole vectors checks the number and order of the findings as well as their words.
    EXPECT_EQ(lines, c.lines);
  }
}

// Every malformed change has its Russian words.
TEST(LintFindingTextRu, WordsEveryFault) {
  struct Case {
    ChangeFault fault;
    const char* words;
  };
  const Case cases[] = {
      {ChangeFault::OffsetTooLong, "изменение 3: в Offset больше 8 цифр"},
      {ChangeFault::OffsetNotHex, "изменение 3: Offset не шестнадцатеричное число"},
      {ChangeFault::SearchNotHex, "изменение 3: в SearchData не только шестнадцатеричные цифры"},
      {ChangeFault::SearchOddLength, "изменение 3: в SearchData нечётное число цифр"},
      {ChangeFault::ReplaceNotHex, "изменение 3: в ReplaceData не только шестнадцатеричные цифры"},
      {ChangeFault::ReplaceOddLength, "изменение 3: в ReplaceData нечётное число цифр"},
      {ChangeFault::ReplaceEmpty, "изменение 3: пустое значение ReplaceData"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // The finding is built by hand, since only kind, change and fault feed its words. The English
    // text must be "change 3: " followed by FaultWords, which ties both languages to the same list
    // of faults.
    LintFinding finding;
    finding.kind = LintKind::Malformed;
    finding.change = 3;
    finding.fault = c.fault;
    EXPECT_EQ(LintFindingTextRu(finding), c.words);
    EXPECT_EQ(LintFindingText(finding), "change 3: " + std::string(FaultWords(c.fault)));
  }
}

}  // namespace
}  // namespace vostrel
