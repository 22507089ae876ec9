// The server's lists as data: line rules, the web.lst tree, and the checks
// on names that come from the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "update/list_lines.h"
#include "update/server_names.h"
#include "update/server_tree.h"

namespace vostrel {
namespace {

using Lines = std::vector<std::string>;

// A line ends at CR, and a single LF right after that CR belongs to the ending. An LF on its own
// is an ordinary byte, and the first NUL ends the whole text. A text that ends in CR or CR LF gets
// no empty last line, but empty lines inside the text are kept.
TEST(ListLines, EndAtCrWithOneLfAndStopAtNul) {
  const struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed, last line unended", "a\r\nb\rc", {"a", "b", "c"}},
      {"LF only is one line", "a\nb\n", {"a\nb\n"}},
      {"only the first LF after CR belongs to the end", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"empty lines stay", "\r\n\r\na\r\n", {"", "", "a"}},
      {"empty text", "", {}},
      {"NUL ends the text", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {"CR CR", "a\r\rb", {"a", "", "b"}},
  };
  // Each case is checked three ways, through SplitListLines, ListLineReader and CountListLines,
  // and all three must agree on the lines.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitListLines(c.bytes), c.lines);
    // The reader that walks a list without copying it gives the same lines.
    Lines read;
    ListLineReader reader(c.bytes);
    // next fills line with a view into c.bytes and returns false once the text is used up. Each
    // view is copied into read before the next call.
    for (std::string_view line; reader.next(line);) read.emplace_back(line);
    EXPECT_EQ(read, c.lines);
    EXPECT_EQ(CountListLines(c.bytes), c.lines.size());
  }
  // Joining writes CR LF after every line, the last one included, so splitting the joined text
  // gives the same list back.
  EXPECT_EQ(JoinListLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// Builds an expected tree node; the children default to none.
TreeItem Item(std::string text, std::vector<TreeItem> children = {}) { return TreeItem{std::move(text), std::move(children)}; }

// A line that is exactly "(" opens a level under the item added last, and a line that is exactly
// ")" closes one level. Any other line, a blank or an empty one included, is an item. The text is
// converted from Windows-1251 to UTF-8.
TEST(ServerTree, BracketLinesBuildTheTree) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<TreeItem> tree;
  } cases[] = {
      {"phone, revision, files, next phone",
       "K750\r\n(\r\nR1CA021\r\n(\r\nclock.vrx\r\nmenu.vrx\r\n)\r\n)\r\nW800\r\n",
       {Item("K750", {Item("R1CA021", {Item("clock.vrx"), Item("menu.vrx")})}), Item("W800")}},
      {"no brackets: all top level in order", "b\r\na\r\nc", {Item("b"), Item("a"), Item("c")}},
      {"LF only: one item", "K750\n(\nR1\n)\n", {Item("K750\n(\nR1\n)\n")}},
      {"an empty line is an empty item", "a\r\n(\r\n\r\nb\r\n", {Item("a", {Item(""), Item("b")})}},
      {"surplus ( nest the rest deeper", "a\r\n(\r\n(\r\nb\r\n", {Item("a", {Item("b")})}},
      {"( before any item stays at the top", "(\r\na\r\n", {Item("a")}},
      {"surplus ) stop at the top", ")\r\n)\r\na\r\n(\r\nb\r\n)\r\n)\r\nc\r\n", {Item("a", {Item("b")}), Item("c")}},
      {"a bracket with a blank is an item", " (\r\n) \r\n", {Item(" ("), Item(") ")}},
      {"( after ) goes to the item added last, deeper",
       "a\r\n(\r\nb\r\n)\r\n(\r\nc\r\n",
       {Item("a", {Item("b", {Item("c")})})}},
      {"Windows-1251 text becomes UTF-8", "\xCC\xEE\xE9\r\n", {Item("Мой")}},
      {"empty list", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The trees are compared as whole values, so both the order and the nesting count.
    EXPECT_EQ(BuildServerTree(c.bytes), c.tree);
  }
}

// How deep the tree goes, and how many items it holds.
std::size_t Depth(const std::vector<TreeItem>& items) {
  // An empty list has depth 0 and a list of leaves has depth 1; each level of children adds one.
  std::size_t deepest = 0;
  for (const TreeItem& item : items) deepest = std::max(deepest, 1 + Depth(item.children));
  return deepest;
}
std::size_t Count(const std::vector<TreeItem>& items) {
  // Sums the items at every level.
  std::size_t count = items.size();
  for (const TreeItem& item : items) count += Count(item.children);
  return count;
}

TEST(ServerTree, NoDeeperThanTheLimitWhateverTheBrackets) {
  // 40 items each opening a level, one more, all levels closed, one at the top.
  std::string nested;
  // Each "a\r(\r" adds an item and opens a level under it, so 40 of them ask for 40 levels, more
  // than the builder nests.
  for (int i = 0; i < 40; ++i) nested += "a\r(\r";
  nested += "b\r";
  for (int i = 0; i < 40; ++i) nested += ")\r";
  nested += "c\r";
  const std::vector<TreeItem> tree = BuildServerTree(nested);
  EXPECT_EQ(Depth(tree), kDeepest);
  // 40 a's plus b and c make 42: no line is dropped, however deep the brackets try to go.
  EXPECT_EQ(Count(tree), 42u);
  // There are two top-level items: the first a, which holds the whole chain, and c.
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[1], Item("c")) << "the ) of each ( passed over closes nothing";
  const TreeItem* level = &tree[0];
  // Walks down the first child from depth 1 to the level just above the limit. Its children are
  // the items that sit at the deepest level.
  for (std::size_t depth = 1; depth + 1 < kDeepest; ++depth) level = &level->children.at(0);
  EXPECT_EQ(level->children.size(), 10u) << "the items below the limit are siblings at its level";
  EXPECT_EQ(level->children.back(), Item("b"));

  // A hostile list of endless "(": as deep as the limit, and built in time
  // proportional to its length (it took minutes, with one level per item).
  std::string hostile;
  // 100000 items each followed by "(". Depth must stop at kDeepest and every item must still be in
  // the tree.
  for (int i = 0; i < 100000; ++i) hostile += "a\r(\r";
  const std::vector<TreeItem> deep = BuildServerTree(hostile);
  EXPECT_EQ(Depth(deep), kDeepest);
  EXPECT_EQ(Count(deep), 100000u);
}

// ServerTreeLines writes the tree back in the bracket form. Joining those lines and rebuilding
// them must give the same tree.
TEST(ServerTree, LinesOfATreeReadBackAsTheTree) {
  const std::vector<TreeItem> tree = {Item("K750", {Item("R1", {Item("a.vrx")}), Item("R2")}), Item("W800")};
  const Lines lines = ServerTreeLines(tree);
  EXPECT_EQ(lines, (Lines{"K750", "(", "R1", "(", "a.vrx", ")", "R2", ")", "W800"}));
  EXPECT_EQ(BuildServerTree(JoinListLines(lines)), tree);
}

// Each refused name must give a reason that contains the expected fragment, and each allowed name
// must give an empty string. Device names are refused in either case, with an extension, with a
// blank before the dot, with digit 0 and with superscript digits. Longer names that only begin
// with a device name, such as COM10, CONIN and console.vrx, pass.
TEST(ServerNames, RefusedNames) {
  const struct {
    const char* name;
    const char* reason;  // a part of it
  } refused[] = {
      {"", "empty"},
      {".", "the name ."},
      {"..", "the name .."},
      {"a/b", "separator"},
      {"a\\b", "separator"},
      {"C:", "the character :"},
      {"c:x", "the character :"},
      {"a\x01", "control character"},
      {"tab\there", "control character"},
      {"a\x7F", "control character"},
      // The C1 controls U+0080 to U+009F as UTF-8; U+0098 is what the byte
      // 0x98, unassigned in Windows-1251, becomes.
      {"a\xC2\x80", "control character"},
      {"a\xC2\x98.vrx", "control character"},
      {"\xC2\x9B[31m", "control character"},
      {"a\xC2\x9F", "control character"},
      {"CON", "reserved device"},
      {"con.vrx", "reserved device"},
      {"Nul", "reserved device"},
      {"nul.tar.gz", "reserved device"},
      {"COM1", "reserved device"},
      {"lpt9.txt", "reserved device"},
      {"aux .x", "reserved device"},
      {"COM0", "reserved device"},
      {"lpt0.vrx", "reserved device"},
      {"CONIN$", "reserved device"},
      {"conout$.txt", "reserved device"},
      {"COM\xC2\xB9", "reserved device"},  // COM with a superscript 1
      {"com\xC2\xB2.vrx", "reserved device"},
      {"LPT\xC2\xB3", "reserved device"},
      {"name.", "at the end"},
      {"name ", "at the end"},
      {" lead", "at the start"},
      {" ", "at the end"},
      {"a<b", "the character <"},
      {"a|b", "the character |"},
      {"a?b", "the character ?"},
      {"a*b", "the character *"},
      {"a\"b", "the character \""},
      {"\xC0\x80", "UTF-8"},
      {"\xFF", "UTF-8"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(RefusedName(c.name).find(c.reason), std::string::npos) << RefusedName(c.name);
  }
  const char* const allowed[] = {"clock.vrx", "K750",  "R1CA021",      "COM10",           "console.vrx",
                                 "LPT",       "con-x", ".hidden",      "Часы.vrx",        "a b",
                                 "COM\xC2\xB9" "0", "COM\xE2\x81\xB4", "a\xC2\xA0" "b", "\xC2\xA9.vrx", "CONIN"};
  for (const char* name : allowed) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RefusedName(name), "");
  }
}

// DecodeServerPath splits at "/", decodes percent escapes and Windows-1251 bytes into UTF-8 names,
// and checks each name. One bad part refuses the whole path: an empty part, a leading "/", a ":"
// of a drive or scheme, a malformed or cut-short escape, or a name that decodes to a separator,
// NUL, C1 control or refused name.
TEST(ServerNames, PathsAreDecodedThenChecked) {
  const struct {
    const char* relative;
    Lines names;  // empty: refused
  } cases[] = {
      {"K750/R1/clock.vrx", {"K750", "R1", "clock.vrx"}},
      {"K750/R1/%D0%A7%D0%B0%D1%81%D1%8B.vrx", {"K750", "R1", "Часы.vrx"}},
      {"K750/R1/\xD7\xE0\xF1\xFB.vrx", {"K750", "R1", "Часы.vrx"}},  // Windows-1251 bytes in the list
      {"K750/R1/a%20b.vrx", {"K750", "R1", "a b.vrx"}},
      {"K750/R1/..", {}},
      {"K750/../x", {}},
      {"K750/%2E%2E/x", {}},
      {"K750/R1/a%2Fb", {}},
      {"K750/R1/a%5Cb", {}},
      {"K750/R1/a%00b", {}},
      {"K750/R1/%FF", {}},
      {"K750/R1/%zz", {}},
      {"K750/R1/a%2", {}},
      {"/etc/passwd", {}},
      {"K750//x", {}},
      {"C:/x/y", {}},
      {"K750/R1/", {}},
      {"K750/R1/nul.vrx", {}},
      {"http:/x/y", {}},
      {"K750/R1/a%C2%9Bb.vrx", {}},      // U+009B, percent-encoded
      {"K750/R1/a\x98.vrx", {}},        // 0x98 in the Windows-1251 list
      {"K750/R1/a%C2%A0b.vrx", {"K750", "R1", "a\xC2\xA0" "b.vrx"}},  // U+00A0 is no control
      {"K750/R1/%20x.vrx", {}},
      {"%20K750/R1/x.vrx", {}},
      {"K750/R1/COM%C2%B9.vrx", {}},
      {"CONIN$/R1/x.vrx", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    // refusal is tested as a truth value, and NameRefusalText turns it into words for the failure
    // message.
    const LocalNames local = DecodeServerPath(c.relative);
    if (c.names.empty()) {
      EXPECT_TRUE(local.refusal) << c.relative;
    } else {
      EXPECT_FALSE(local.refusal) << NameRefusalText(local.refusal);
      EXPECT_EQ(local.names, c.names);
    }
  }
}

// What the windows and vostrel-cli show of a line of the list.
TEST(ServerNames, UrlsAreShownDecodedWhereThatIsSafe) {
  // Escapes that decode to valid non-ASCII UTF-8 are shown decoded. ASCII escapes, invalid or
  // incomplete runs and malformed escapes stay as written. A control character, whether raw or
  // decoded, appears as \x and two hex digits, so it never reaches the screen as it is.
  const struct {
    const char* url;  // Windows-1251 bytes, as the list holds it
    const char* shown;
  } cases[] = {
      {"http://h/p/K750/R1/%D0%A7%D0%B0%D1%81%D1%8B.vrx", "http://h/p/K750/R1/Часы.vrx"},
      {"http://h/p/K750/R1/%d1%8b.vrx", "http://h/p/K750/R1/ы.vrx"},  // lower-case hex
      {"http://h/p/K750/\xD7\xE0\xF1\xFB.vrx", "http://h/p/K750/Часы.vrx"},  // Windows-1251 as it is
      {"http://h/p/a%20b%2Fc%25d%2E.vrx", "http://h/p/a%20b%2Fc%25d%2E.vrx"},  // ASCII escapes stay
      {"http://h/p/%D0.vrx", "http://h/p/%D0.vrx"},                            // half a letter
      {"http://h/p/%FF%FE.vrx", "http://h/p/%FF%FE.vrx"},                      // not UTF-8
      {"http://h/p/%D0%A7%D0", "http://h/p/%D0%A7%D0"},                        // a run not UTF-8 stays whole
      {"http://h/p/%D0%A7%zz%", "http://h/p/Ч%zz%"},                           // malformed escapes stay
      {"http://h/p/a%C2%9B[2J.vrx", "http://h/p/a\\x9B[2J.vrx"},               // a C1 control, decoded
      {"http://h/p/b\x1B[2J.vrx", "http://h/p/b\\x1B[2J.vrx"},                // a control as it is
      {"http://h/p/a%0A.vrx", "http://h/p/a%0A.vrx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ShownUrl(c.url), c.shown);
  }
}

TEST(ServerNames, PercentEncodingReadsBack) {
  // UTF-8 bytes and the blank are escaped with upper-case hex, while letters, digits and "-_.~"
  // stay. The last check escapes "%", "+" and "#" and reads them back through DecodeServerPath.
  EXPECT_EQ(PercentEncodeName("Часы a.vrx"), "%D0%A7%D0%B0%D1%81%D1%8B%20a.vrx");
  EXPECT_EQ(PercentEncodeName("A-z_0.9~"), "A-z_0.9~");
  EXPECT_EQ(DecodeServerPath(PercentEncodeName("50%+#.vrx") + "/x").names.front(), "50%+#.vrx");
}

}  // namespace
}  // namespace vostrel
