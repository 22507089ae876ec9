/*
 * Tests LintPlugin, which takes a plugin's bytes and returns findings. Each finding has a line
 * number, a LintKind and a count of further findings like it. LintFindingText renders a finding in
 * English and LintFindingTextRu in Russian. ExpectFindings checks findings against an expected
 * list in order. The tables cover one fault per plugin, well-made plugins with no findings,
 * ordering by line, and the cap of kListedPerKind listed findings per kind.
 */
#include "engine/plugin_lint.h"

#include "engine/lint_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

using namespace std::string_literals;

struct Expected {
  std::size_t line;
  LintKind kind;
  std::string text;
};

// The size is asserted first, so the loop never indexes past either vector. A failed ASSERT
// returns from this helper only, and the calling loop goes on to its next case.
void ExpectFindings(std::string_view file, const std::vector<Expected>& expected) {
  const std::vector<LintFinding> findings = LintPlugin(file);
  ASSERT_EQ(findings.size(), expected.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(findings[i].line, expected[i].line);
    EXPECT_EQ(findings[i].kind, expected[i].kind);
    EXPECT_EQ(LintFindingText(findings[i]), expected[i].text);
  }
}

// Each plugin has one thing wrong (two for a key beyond Multi without Multi,
// one per key); the finding names its line as an editor counts lines.
TEST(LintPlugin, FindsOneThingInEachPlugin) {
  struct Case {
    std::string name;
    std::string file;
    std::vector<Expected> findings;
  };
  const std::string change0 = "Offset=00000010\r\nSearchData=AABB\r\nReplaceData=CCDD\r\n";
  // Change 1 at 0x20 lies clear of change 0, so pairing the two adds no overlap finding.
  const std::string change1 = "Offset1=00000020\r\nSearchData1=1122\r\nReplaceData1=3344\r\n";
  const Case cases[] = {
      {"malformed SearchData", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=AABBC", "ReplaceData=112233"}),
       {{3, LintKind::Malformed, "change 0: SearchData odd length"}}},
      {"malformed numbered ReplaceData", "[Plugin]\r\nMulti=2\r\n" + change0 + "Offset1=20\r\nSearchData1=CC\r\nReplaceData1=GG\r\n",
       {{8, LintKind::Malformed, "change 1: ReplaceData not hex"}}},
      {"ReplaceData missing: on the SearchData line", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=AA"}),
       {{3, LintKind::Malformed, "change 0: ReplaceData empty"}}},
      {"nine-digit offset", test::CrLfLines({"[Plugin]", "SearchData=AA", "ReplaceData=BB", "Offset=100000010"}),
       {{4, LintKind::Malformed, "change 0: Offset over 8 digits"}}},
      {"Multi counts a change without keys", "[Plugin]\r\nMulti=3\r\n" + change0 + change1,
       {{2, LintKind::NoKeys, "change 2 has no keys (Multi=3)"}}},
      {"Multi counts several", "[Plugin]\r\n" + change0 + "Multi=5\r\n", {{5, LintKind::NoKeys, "changes 1 to 4 have no keys (Multi=5)"}}},
      {"no change keys at all", test::CrLfLines({"[Plugin]", "Author=A"}),
       {{1, LintKind::NoKeys, "change 0 has no keys (no Multi)"}}},
      {"a key beyond Multi", "[Plugin]\r\nMulti=2\r\n" + change0 + change1 + "Offset2=30\r\n",
       {{9, LintKind::BeyondMulti, "Offset2 is ignored: Multi=2 reads changes 0 to 1"}}},
      {"numbered keys without Multi", "[Plugin]\r\n" + change0 + "Offset1=20\r\nsearchdata1=AA\r\n",
       {{5, LintKind::BeyondMulti, "Offset1 is ignored: without Multi only change 0 is read"},
        {6, LintKind::BeyondMulti, "searchdata1 is ignored: without Multi only change 0 is read"}}},
      {"a key given twice", "[Plugin]\r\n" + change0 + "searchdata = 1234\r\n",
       {{5, LintKind::DuplicateKey, "searchdata again, ignored: the one on line 3 is read"}}},
      {"an unknown key", "[Plugin]\r\nAutor=Me\r\n" + change0, {{2, LintKind::UnknownKey, "unknown key Autor, ignored"}}},
      {"a value without a key", "[Plugin]\r\n" + change0 + "=AB\r\n", {{5, LintKind::UnknownKey, "a value without a key, ignored"}}},
      {"no Offset", test::CrLfLines({"[Plugin]", "SearchData=AA", "ReplaceData=BB"}),
       {{2, LintKind::NoOffset, "change 0: no Offset, so it reads as offset 0"}}},
      {"empty Offset", test::CrLfLines({"[Plugin]", "Offset=", "SearchData=AA", "ReplaceData=BB"}),
       {{2, LintKind::NoOffset, "change 0: Offset empty, so it reads as offset 0"}}},
      {"Offset not hex", test::CrLfLines({"[Plugin]", "SearchData=AA", "ReplaceData=BB", "Offset=G"}),
       {{4, LintKind::Malformed, "change 0: Offset not hex"}}},
      {"numbered Offset with a sign", "[Plugin]\r\nMulti=2\r\n" + change0 + "Offset1=-20\r\nSearchData1=CC\r\nReplaceData1=DD\r\n",
       {{6, LintKind::Malformed, "change 1: Offset not hex"}}},
      // What follows an Offset's digits is ignored: the finding says what it reads as.
      {"text after the Offset's digits", test::CrLfLines({"[Plugin]", "Offset=00000040 junk", "SearchData=AA", "ReplaceData=BB"}),
       {{2, LintKind::OffsetText, "change 0: Offset=00000040 junk reads as offset 00000040"}}},
      {"an Offset with a prefix", test::CrLfLines({"[Plugin]", "Offset=0x1A", "SearchData=AA", "ReplaceData=BB"}),
       {{2, LintKind::OffsetText, "change 0: Offset=0x1A reads as offset 00000000"}}},
      {"a blank inside the Offset", "[Plugin]\r\nMulti=2\r\n" + change0 + "Offset1=0 12340\r\nSearchData1=CC\r\nReplaceData1=DD\r\n",
       {{6, LintKind::OffsetText, "change 1: Offset1=0 12340 reads as offset 00000000"}}},
      {"lower-case SearchData", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=aabb", "ReplaceData=CCDD"}),
       {{3, LintKind::NeverMatches, "change 0: SearchData in lower case never matches"}}},
      {"empty SearchData", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=", "ReplaceData=CCDD"}),
       {{3, LintKind::NeverMatches, "change 0: SearchData empty never matches"}}},
      {"lengths differ", test::CrLfLines({"[Plugin]", "Offset=10", "SearchData=AABB", "ReplaceData=CC"}),
       {{4, LintKind::LengthsDiffer, "change 0: SearchData has 2 bytes, ReplaceData 1"}}},
      {"changes overlap", "[Plugin]\r\nMulti=2\r\n" + change0 + "Offset1=00000011\r\nSearchData1=DD\r\nReplaceData1=EE\r\n",
       {{6, LintKind::Overlap, "change 1 overlaps change 0 at 00000011"}}},
      {"changes side by side do not", "[Plugin]\r\nMulti=2\r\n" + change0 + "Offset1=00000012\r\nSearchData1=DD\r\nReplaceData1=EE\r\n", {}},
      {"UTF-8 the code page cannot hold", "\xEF\xBB\xBF[Plugin]\r\nAuthor=Zo\xC3\xAB \xE2\x9C\x93 Ёж\r\n" + change0,
       {{2, LintKind::Unheld, "2 characters that Windows-1251 cannot hold, read as '?'"}}},
      {"UTF-16 the code page cannot hold", test::Utf16LeFile(u"[Plugin]\r\nOffset=10\r\nSearchData=AA\r\nReplaceData=BB\r\ninfo=\u20AC \u2713\r\n"),
       {{5, LintKind::Unheld, "1 character that Windows-1251 cannot hold, read as '?'"}}},
      {"a genuine question mark is no loss", "\xEF\xBB\xBF[Plugin]\r\ninfo=Why?\r\n" + change0, {}},
      {"byte 98 in Windows-1251", "[Plugin]\r\ninfo=A\x98" "B\r\n" + change0,
       {{2, LintKind::Unheld, "1 character without a meaning in Windows-1251 (byte 98)"}}},
      // Its line counted as the reader counts lines, whatever ends them.
      {"byte 98 after every line end", "[Plugin]\n\rOffset=10\r\r\nSearchData=AA\rReplaceData=BB\ninfo=\x98\r\n",
       {{7, LintKind::Unheld, "1 character without a meaning in Windows-1251 (byte 98)"}}},
      {"a second section", "[Plugin]\r\n" + change0 + "[Other]\r\nx=1\r\n[ plugin ]\r\nOffset=20\r\n",
       {{7, LintKind::SecondSection, "a second [Plugin] section, never read: line 1 starts the one read"}}},
      {"no section", "Offset=10\r\nSearchData=AA\r\nReplaceData=BB\r\n",
       {{0, LintKind::NoSection, "no [Plugin] section: nothing is read"}}},
      // Lines end at CR, LF or CR LF; blank lines count.
      {"any line ends", "[Plugin]\n\nOffset=10\rSearchData=AA\r\n\r\nReplaceData=BBB\n",
       {{6, LintKind::Malformed, "change 0: ReplaceData odd length"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFindings(c.file, c.findings);
  }
}

// ReplaceData in lower case is accepted, though SearchData in lower case never matches. A change
// whose three keys are all empty gives no finding, unlike an empty SearchData with a ReplaceData.
// Multi may come after change 0's keys.
TEST(LintPlugin, AWellMadePluginHasNothingToSay) {
  const std::string cases[] = {
      // As the editor writes it.
      test::CrLfLines({"[Plugin]", "Author=\xC0\xE2\xF2\xEE\xF0", "Ported=", "info=", "Description=", "phone=K750",
                       "revision=R1A", "Offset=00012340", "SearchData=12AB", "ReplaceData=9000", "Multi=2",
                       "Offset1=00012350", "SearchData1=34", "ReplaceData1=0a"}),
      // Keys in any case and order, blanks and quotes the reader takes off.
      test::CrLfLines({" [ plugin ] ", "multi = 3", "replacedata2='01'", "OFFSET2 = 30", "SearchData2=\"02\"",
                       "offset=10", "searchdata=AA", "replacedata=BB", "Offset1=20", "SearchData1=CC",
                       "ReplaceData1=DD"}),
      // An empty change does nothing and says nothing.
      test::CrLfLines({"[Plugin]", "Offset=", "SearchData=", "ReplaceData="}),
      // UTF-8 whose every character Windows-1251 holds.
      "\xEF\xBB\xBF[Plugin]\r\nAuthor=\xD0\x81\xD0\xB6 \xE2\x82\xAC\r\nOffset=10\r\nSearchData=AA\r\nReplaceData=BB\r\n",
  };
  for (const std::string& file : cases) {
    SCOPED_TRACE(file);
    ExpectFindings(file, {});
  }
}

// Findings come in the order of their lines, whatever found them.
TEST(LintPlugin, FindingsAreInLineOrder) {
  const std::string file = test::CrLfLines({"[Plugin]", "Multi=3", "Offset=10", "SearchData=AABB", "ReplaceData=CC",
                                            "Offset1=10", "SearchData1=CC", "ReplaceData1=DD", "Bogus=1",
                                            "Offset=20"});
  ExpectFindings(file, {{2, LintKind::NoKeys, "change 2 has no keys (Multi=3)"},
                        {5, LintKind::LengthsDiffer, "change 0: SearchData has 2 bytes, ReplaceData 1"},
                        {6, LintKind::Overlap, "change 1 overlaps change 0 at 00000010"},
                        {9, LintKind::UnknownKey, "unknown key Bogus, ignored"},
                        {10, LintKind::DuplicateKey, "Offset again, ignored: the one on line 3 is read"}});
}

// A plugin of junk lines: the first findings of each kind are listed, the
// last of them with the count of the rest, so the findings' memory does not
// follow the file's length.
TEST(LintPlugin, FindingsOfOneKindAreCountedPastTheFirstFew) {
  std::string file = "[Plugin]\r\nOffset=10\r\nSearchData=AA\r\nReplaceData=BB\r\n";
  // Each key k0 to k99 is unknown, one finding per line.
  for (int i = 0; i < 100; ++i) file += "k" + std::to_string(i) + "=1\r\n";   // lines 5 to 104
  for (int i = 0; i < 50; ++i) file += "k0=2\r\n";                            // lines 105 to 154
  const std::vector<LintFinding> findings = LintPlugin(file);
  // Two kinds each fill their cap. The expected "k19 … (and 80 more)" implies 20 listed of 100
  // unknown keys, and for the 50 duplicates, 20 listed with 30 more.
  ASSERT_EQ(findings.size(), 2 * kListedPerKind);
  EXPECT_EQ(LintFindingText(findings[kListedPerKind - 1]), "unknown key k19, ignored (and 80 more like it)");
  EXPECT_EQ(LintFindingTextRu(findings[kListedPerKind - 1]),
            "неизвестный ключ k19 пропускается (и ещё таких же: 80)");
  EXPECT_EQ(findings.back().line, 104u + kListedPerKind);
  EXPECT_EQ(LintFindingText(findings.back()), "k0 again, ignored: the one on line 5 is read (and 30 more like it)");
  // The last finding is skipped because it carries the duplicates' count. Every other finding,
  // apart from the last unknown key, has none.
  for (std::size_t i = 0; i + 1 < findings.size(); ++i) {
    if (i != kListedPerKind - 1) {
      EXPECT_EQ(findings[i].more, 0u) << i;
    }
  }
}

}  // namespace
}  // namespace vostrel
