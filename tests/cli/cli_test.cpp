// vostrel-cli run as a program on files written by the tests.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/plugin_file.h"
#ifndef _WIN32
#include "tests/support/fifo.h"
#endif
#include "tests/support/firmware.h"
#ifdef VOSTREL_WITH_UPDATE
#include "tests/support/http_server.h"  // Winsock's header, which goes before windows.h
#endif
#ifdef _WIN32
#include "tests/support/held_file.h"
#endif
#include "tests/support/posix_only.h"
#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"
#ifdef _WIN32
#include "platform/utf8_path.h"
#endif

namespace vostrel {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

// Runs the built vostrel-cli program as a child process against firmware images, plugin files and
// plugin trees written into a fresh temporary folder, and checks its exit code, stdout, stderr and
// the files it leaves. RunCli puts VOSTREL_CLI_PATH in front of the arguments and passes them,
// with optional ProcessOptions such as running as an ordinary user or pointing stdout at a failing
// sink, to test::RunProcess. The CliPatch fixture writes a 0x1000-byte image and three small
// plugins whose changes build on or contradict each other, and most tests reuse them. Across
// commands the expectations follow one pattern: exit 0 when nothing was wrong, 1 when some change,
// plugin, entry or finding did not pass, and 2 for a bad command line or an input, output or
// environment that stops the command. Cases that need POSIX permissions, links, Windows paths or
// the update commands are compiled in or out with _WIN32 and VOSTREL_WITH_UPDATE.
[[maybe_unused]] test::ProcessOptions AsOrdinaryUser() {
  test::ProcessOptions options;
  options.asOrdinaryUser = true;
  return options;
}

// Options that send the child's stdout to a test::StdoutTo sink; the failure-path cases use
// ClosedPipe and DevFull so that the program's own writes to stdout fail.
[[maybe_unused]] test::ProcessOptions StdoutTo(test::StdoutTo out) {
  test::ProcessOptions options;
  options.out = out;
  return options;
}

// args is taken by value so the program path can be put first without touching the caller's
// vector; every test goes through here, so the program is always the build's VOSTREL_CLI_PATH.
test::ProcessResult RunCli(std::vector<std::string> args, const test::ProcessOptions& options = {}) {
  args.insert(args.begin(), VOSTREL_CLI_PATH);
  return test::RunProcess(args, options);
}

std::string Lines(std::initializer_list<std::string_view> lines) { return test::JoinLines(lines, "\n"); }

// Shared by most tests: a firmware image and three plugins in a fresh folder, plus helpers that
// read the image's own bytes as hex so a SearchData can be made to match or to miss on purpose.
class CliPatch : public testing::Test {
 protected:
  void SetUp() override {
    // The second argument comes back in stdout as "CID 29" (0x1D); an image made with 0x2A instead
    // is reported with the unrecognized-CID line, as AnUnknownCidWarnsAndStillPatches shows.
    firmware = test::FirmwareBytes(0x1000, 0x1D);
    // fw.bin keeps the pristine bytes; tests compare it with `firmware` afterwards to show that
    // patch writes only to -o.
    firmwarePath = folder.write("fw.bin", firmware).string();
    // Applies: 2 bytes at 0x20.
    good = folder.write("plugins/Good.vrx", test::CrLfLines({"[Plugin]", "Offset=00000020",
                                                             "SearchData=" + original(0x20, 2),
                                                             "ReplaceData=CAFE"}))
               .string();
    // Then this one expects what Good wrote.
    after = folder.write("plugins/After.vrx",
                         test::CrLfLines({"[Plugin]", "Offset=00000020", "SearchData=CAFE", "ReplaceData=BEEF"}))
                .string();
    // Change 0 differs from the image.
    differs = folder.write("plugins/Differs.vrx",
                           test::CrLfLines({"[Plugin]", "Offset=00000040", "SearchData=" + flipped(0x40),
                                            "ReplaceData=0000"}))
                  .string();
    // Only a path: out.bin is not created here, so tests can tell whether a run saved anything at
    // all.
    out = (folder / "out.bin").string();
  }

  // Hex text of the image's own bytes at offset, so a SearchData built from it matches the
  // untouched image.
  std::string original(std::size_t offset, std::size_t count) const { return test::HexOf(firmware, offset, count); }
  // The two bytes at offset with every bit inverted, so this SearchData cannot match the untouched
  // image: for bytes 12 34 the hex 1234 XOR FFFF gives EDCB, kept at 4 digits by IntToHex.
  std::string flipped(std::size_t offset) const {
    return IntToHex(HexToInt(original(offset, 2)) ^ 0xFFFF, 4);
  }

  // The temporary folder that holds every file the fixture and its tests write.
  test::TempFolder folder;
  // The image's bytes as written to fw.bin, used to build expected images and to check that fw.bin
  // is unchanged.
  std::string firmware;
  std::string firmwarePath, good, after, differs, out;
};

TEST_F(CliPatch, AllAppliedExitsZeroAndWritesTheOutputOnly) {
  const auto result = RunCli({"patch", firmwarePath, good, after, "-o", out});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Three load lines, then one block per plugin in command-line order: its file name without .vrx,
  // one result line per change, a byte summary and a blank line.
  EXPECT_EQ(result.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Good",
                               "h00000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", "", "After",
                               "h00000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", ""}));
  EXPECT_EQ(result.err, "");

  // After searches for the CAFE that Good wrote, so the bytes at 0x20 end as BE EF, not CA FE.
  std::string expected = firmware;
  expected[0x20] = '\xBE';
  expected[0x21] = '\xEF';
  EXPECT_EQ(test::ReadFile(out), expected);
  // The input image is read, never written: all saving goes to the -o path.
  EXPECT_EQ(test::ReadFile(firmwarePath), firmware);
}

TEST_F(CliPatch, AChangeNotAppliedExitsOne) {
  // Differs runs first and fails; Good after it still applies.
  const auto result = RunCli({"patch", firmwarePath, differs, good, "-o", out});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // find rather than equality: only Differs' block is pinned here, 0 of its 2 target bytes
  // patched.
  EXPECT_NE(result.out.find("Differs\nh00000040 ... Not Found\nPatched 0 bytes of 2 target\n\n"), std::string::npos)
      << result.out;
  // The changes that applied are still saved.
  std::string expected = firmware;
  // Exit 1 still saves: the image holds Good's CAFE and nothing from Differs.
  expected[0x20] = '\xCA';
  expected[0x21] = '\xFE';
  EXPECT_EQ(test::ReadFile(out), expected);
  EXPECT_EQ(test::ReadFile(firmwarePath), firmware);

  // Order matters: After before Good finds other bytes.
  const auto reversed = RunCli({"patch", firmwarePath, after, good});
  EXPECT_EQ(reversed.exitCode, 1);
  EXPECT_NE(reversed.out.find("After\nh00000020 ... Not Found\n"), std::string::npos) << reversed.out;
}

TEST_F(CliPatch, FoundPrintsTheBytesFoundAfterATab) {
  // --found without -o: nothing is saved, and each result line gets a tab and the hex of the bytes
  // actually at the offset, whether the change matched or not.
  const auto result = RunCli({"patch", "--found", firmwarePath, good, differs});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // For Good the tab shows the bytes as found before CAFE was written; for Differs it shows the
  // real bytes its flipped SearchData missed.
  EXPECT_EQ(result.out,
            Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Good",
                   "h00000020 ... Ok -> 2 bytes\t" + original(0x20, 2), "Patched 2 bytes of 2 target", "",
                   "Differs", "h00000040 ... Not Found\t" + original(0x40, 2), "Patched 0 bytes of 2 target", ""}));
  // Without -o a run saves nothing, so out.bin never appears.
  EXPECT_FALSE(fs::exists(out));
}

// A no-break space inside an Offset text is part of the text: the line keeps
// its outcome, and --found's tab comes after it.
TEST_F(CliPatch, ANoBreakSpaceInAnOffsetStaysInTheLine) {
  // The raw byte 0xA0 follows the offset digits; the expected stdout holds it as the UTF-8
  // no-break space U+00A0, so it is converted, neither dropped, trimmed nor escaped.
  const auto plugin = folder.write("plugins/Nbsp.vrx", test::CrLfLines({"[Plugin]", "Offset=00000040\xA0",
                                                                        "SearchData=" + flipped(0x40),
                                                                        "ReplaceData=0000"}));
  // The flipped SearchData makes the outcome Not Found, so the tab and the found bytes come after
  // the converted no-break space.
  const auto result = RunCli({"patch", "--found", firmwarePath, plugin.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Nbsp",
                               "h00000040\u00A0 ... Not Found\t" + original(0x40, 2), "Patched 0 bytes of 2 target",
                               ""}));
}

// A change whose data does not clearly say what to write is refused with its
// reason; well-formed data, however odd, is run as usual.
TEST_F(CliPatch, MalformedChangesAreRefusedWithTheReason) {
  // Hex of the image's bytes at 0 and at 0x20, used as SearchData so that only the malformation,
  // never a mismatch, decides a case.
  const std::string at0 = original(0, 2);
  const std::string at20 = original(0x20, 2);
  struct Case {
    std::string name;
    std::vector<std::string> lines;  // the plugin's change keys
    std::string result;              // its result line
    std::string summary;
    int exitCode;
    std::string written;  // hex of the bytes at 0x20 in the saved image
  };
  // The first ten cases are refused, their reason standing where the outcome would be; the last
  // four are well-formed and run as usual. A refusal exits 1 like a mismatch, and the summary
  // still reports a target count, e.g. 4 for the typo case with its 4-byte SearchData. The
  // Offset=G and sign cases have SearchData matching the bytes at 0, so a refusal proves the
  // offset was not read as zero. Lower-case hex, nine digits with a leading zero and text after
  // the digits are all accepted.
  const Case cases[] = {
      {"typo in ReplaceData", {"Offset=00000020", "SearchData=" + original(0x20, 4), "ReplaceData=GGHHXXYY"},
       "h00000020 ... ReplaceData not hex", "Patched 0 bytes of 4 target", 1, at20},
      {"odd ReplaceData", {"Offset=00000020", "SearchData=" + at20, "ReplaceData=AABBC"},
       "h00000020 ... ReplaceData odd length", "Patched 0 bytes of 2 target", 1, at20},
      {"NUL in SearchData", {"Offset=00000020", "SearchData=" + at20 + "\0"s + original(0x22, 2), "ReplaceData=11223344"},
       "h00000020 ... SearchData not hex", "Patched 0 bytes of 2 target", 1, at20},
      {"nine-digit offset", {"Offset=100000020", "SearchData=" + at20, "ReplaceData=CAFE"},
       "h100000020 ... Offset over 8 digits", "Patched 0 bytes of 2 target", 1, at20},
      // An Offset that is not a number, with the bytes at 0 (where it would
      // read) matching.
      {"offset not a number", {"Offset=G", "SearchData=" + at0, "ReplaceData=CAFE"}, "hG ... Offset not hex",
       "Patched 0 bytes of 2 target", 1, at20},
      {"offset with a minus sign", {"Offset=-1", "SearchData=" + at0, "ReplaceData=CAFE"}, "h-1 ... Offset not hex",
       "Patched 0 bytes of 2 target", 1, at20},
      {"offset with a plus sign", {"Offset=+1", "SearchData=" + at0, "ReplaceData=CAFE"}, "h+1 ... Offset not hex",
       "Patched 0 bytes of 2 target", 1, at20},
      {"empty ReplaceData", {"Offset=00000020", "SearchData=" + at20, "ReplaceData="},
       "h00000020 ... ReplaceData empty", "Patched 0 bytes of 2 target", 1, at20},
      {"blank in SearchData", {"Offset=00000020", "SearchData=" + at20.substr(0, 2) + " " + at20.substr(2), "ReplaceData=CAFE"},
       "h00000020 ... SearchData not hex", "Patched 0 bytes of 2 target", 1, at20},
      {"odd SearchData", {"Offset=00000020", "SearchData=" + at20 + "0", "ReplaceData=CAFE"},
       "h00000020 ... SearchData odd length", "Patched 0 bytes of 2 target", 1, at20},
      // Well-formed, and run as usual.
      {"texts missing", {"Offset=00000020"}, "h00000020 ... Not Found", "Patched 0 bytes of 0 target", 1, at20},
      {"lower-case SearchData", {"Offset=00000020", "SearchData=" + std::string(1, 'a') + "b", "ReplaceData=CAFE"},
       "h00000020 ... Not Found", "Patched 0 bytes of 1 target", 1, at20},
      {"nine digits, a leading zero", {"Offset=000000020", "SearchData=" + at20, "ReplaceData=cafe"},
       "h000000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", 0, "CAFE"},
      {"text after the offset's digits", {"Offset=00000020 junk", "SearchData=" + at20, "ReplaceData=CAFE"},
       "h00000020 junk ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", 0, "CAFE"},
  };
  // Cases share one plugin path and one output path, so each must clear what the previous one
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh plugin per case: [Plugin] plus its keys, with CRLF line ends like the fixture's
    // plugins.
    std::string text = "[Plugin]\r\n";
    for (const std::string& line : c.lines) text += line + "\r\n";
    // Always P.vrx, overwritten each time, so the header line in stdout is always "P".
    const auto plugin = folder.write("plugins/P.vrx", text);
    // Removes the previous case's output so a stale out.bin cannot satisfy this case's checks.
    std::filesystem::remove(out);
    const auto result = RunCli({"patch", firmwarePath, plugin.string(), "-o", out});
    // Even with exit 1 the image is saved, so every case reads out.bin below.
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "P", c.result,
                                 c.summary, ""}));
    const std::string saved = test::ReadFile(out);
    // ASSERT, not EXPECT: the HexOf and substr checks below need the full 0x1000 bytes.
    ASSERT_EQ(saved.size(), firmware.size());
    EXPECT_EQ(test::HexOf(saved, 0x20, 2), c.written);
    // Nothing else was written.
    EXPECT_EQ(test::HexOf(saved, 0, 0x20), test::HexOf(firmware, 0, 0x20));
    EXPECT_EQ(saved.substr(0x22), firmware.substr(0x22));
  }
}

// What stops a run, and what does not: each is named on stderr, and nothing
// unclear is written.
TEST_F(CliPatch, FailurePathsAreNamedAndWriteNothingUnclear) {
#ifndef _WIN32
  // The folder and the readable inputs are opened to others because the unreadable-plugin case
  // runs the program as an ordinary user; only Locked.vrx ends at mode 0.
  test::SetMode(folder.path(), 0755);
  test::SetMode(folder / "plugins", 0755);
  for (const std::string& path : {firmwarePath, good, after}) test::SetMode(path, 0644);
  // Locked.vrx holds Good's text, so only its permission, not its content, can stop the run.
  const auto locked = folder.write("plugins/Locked.vrx", test::ReadFile(good));
  test::SetMode(locked, 0);
#endif
  // Key lines with no [Plugin] line at all.
  const auto noSection = folder.write("plugins/NoSection.vrx", "Offset=00000020\r\nSearchData=0000\r\n");
  const auto overLimit = folder / "plugins/Big.vrx";
  // A sparse file takes no real disk space; one byte over PluginFile::kLargestFile is already
  // refused, with the limit given in stderr as 256 MiB.
  ASSERT_TRUE(test::MakeSparseFile(overLimit, PluginFile::kLargestFile + 1));
  const auto huge = folder / "plugins/Huge.vrx";
  // 64 << 30 bytes, 64 GiB, far past the limit; it gets the same message as one byte over.
  ASSERT_TRUE(test::MakeSparseFile(huge, std::uint64_t{64} << 30));
  // Good's change as UTF-8 with a byte-order mark, and as UTF-16LE.
  const std::string goodText = test::ReadFile(good);
  const auto utf8 = folder.write("plugins/Utf8.vrx", "\xEF\xBB\xBF" + goodText);
  const auto utf16Plugin =
      folder.write("plugins/Utf16.vrx", test::Utf16LeFile(std::u16string(goodText.begin(), goodText.end())));

  // The image after Good alone: CAFE at 0x20.
  std::string patched = firmware;
  patched[0x20] = '\xCA';
  patched[0x21] = '\xFE';
  // The whole stdout of a run with one plugin that applies, under the given header; the UTF-8 and
  // UTF-16 cases use their file names as headers.
  const auto applied = [&](const std::string& header) {
    return Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", header,
                  "h00000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", ""});
  };
  // Each case pairs the plugins after FIRMWARE with run options and the exit code, stderr piece,
  // stdout and saved image expected.
  struct Case {
    std::string name;
    std::vector<std::string> plugins;
    test::ProcessOptions options;
    int exitCode;
    std::string err;      // a piece of stderr; empty: stderr is empty
    std::string out;      // all of stdout
    std::string written;  // the saved image; empty: none saved
  };
  // A plugin that stops the run stops it before anything, also after a good one.
  const Case cases[] = {
#ifndef _WIN32
      {"unreadable plugin", {good, locked.string()}, AsOrdinaryUser(), 2,
       "cannot read plugin file " + locked.string() + ": permission denied", "", ""},
#endif
      {"no [Plugin] section", {good, noSection.string()}, {}, 2, "no [Plugin] section in " + noSection.string(), "",
       ""},
      {"a byte over the limit", {good, overLimit.string()}, {}, 2,
       "cannot read plugin file " + overLimit.string() + ": larger than 256 MiB", "", ""},
      {"64 GiB", {good, huge.string()}, {}, 2, "cannot read plugin file " + huge.string() + ": larger than 256 MiB", "",
       ""},
      {"UTF-8 with a byte-order mark", {utf8.string()}, {}, 0, "", applied("Utf8"), patched},
      {"UTF-16LE", {utf16Plugin.string()}, {}, 0, "", applied("Utf16"), patched},
#ifndef _WIN32
      {"stdout a closed pipe", {good}, StdoutTo(test::StdoutTo::ClosedPipe), 2,
       "cannot write to standard output: Broken pipe", "", patched},
      {"stdout /dev/full", {good}, StdoutTo(test::StdoutTo::DevFull), 2,
       "cannot write to standard output: No space left on device", "", patched},
#endif
  };
  // All cases save to the same out.bin, so the loop clears it first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(out);
    // Every run is patch FIRMWARE, the case's plugins, then -o out.
    std::vector<std::string> args = {"patch", firmwarePath};
    args.insert(args.end(), c.plugins.begin(), c.plugins.end());
    args.insert(args.end(), {"-o", out});
    const auto result = RunCli(args, c.options);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // An empty err means stderr must be exactly empty; otherwise the piece must appear after the
    // program's "vostrel-cli: " prefix.
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find("vostrel-cli: " + c.err), std::string::npos) << result.err;
    }
    EXPECT_EQ(result.out, c.out);
    // Stop cases leave no file; the stdout-failure cases exit 2 yet still save the patched image.
    EXPECT_EQ(fs::exists(out), !c.written.empty());
    EXPECT_TRUE(test::ReadFile(out) == c.written);
  }
}

// Control characters of plugin texts and names never reach the terminal raw,
// and a tab inside a field never shifts the columns.
TEST(CliText, ControlCharactersAreShownEscaped) {
  test::TempFolder folder;
  // 0x100 bytes; this test does not use the fixture.
  const auto firmware = folder.write("fw.bin", test::FirmwareBytes(0x100, 0x1D));
#ifdef _WIN32
  const std::string name = "Esc", shownName = "Esc";  // Windows allows no control character in a name
#else
  // On POSIX the plugin's file name itself carries ESC, which must come out as \x1B wherever the
  // name is printed.
  const std::string name = "Esc\x1B", shownName = "Esc\\x1B";
#endif
  // info holds an ESC sequence, a tab and DEL; Author ends in byte 0x98; the Offset text ends in
  // an ESC sequence.
  const auto plugin = folder.write("Plugins/P/R/" + name + ".vrx",
                                   test::CrLfLines({"[Plugin]", "info=Red\x1B[31m\tcolumn\x7F", "Author=A\x98",
                                                    "Offset=00000020\x1B[2J", "SearchData=" + test::FirmwareHex(0x20, 1),
                                                    "ReplaceData=00"}));
  // list with phone P and revision R prints one tab-separated row per plugin: file name, info,
  // then labelled Author, Ported and Description columns.
  const auto listed = RunCli({"list", "--plugins", (folder / "Plugins").string(), "P", "R"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // The tab inside info is shown as \x09 so it cannot be taken for a column break; ESC, DEL and
  // 0x98 are escaped the same way.
  EXPECT_EQ(listed.out, shownName + ".vrx\tRed\\x1B[31m\\x09column\\x7F\tАвтор: A\\x98\tПортировал: \tДоп. сведения: \n");

  const auto patched = RunCli({"patch", firmware.string(), plugin.string()});
  EXPECT_EQ(patched.exitCode, 0) << patched.err;
  // The Offset text keeps its escape sequence in the result line, shown escaped.
  EXPECT_NE(patched.out.find("\n" + shownName + "\nh00000020\\x1B[2J ... Ok -> 1 bytes\n"), std::string::npos) << patched.out;
  // No raw ESC anywhere in patch's stdout, headers and summaries included.
  EXPECT_EQ(patched.out.find('\x1B'), std::string::npos);
}

// A plugin named on the command line that is not a file to read stops patch,
// check and lint alike before anything runs, with the true reason: a name
// that names nothing is a usage error, anything else names what it is. A
// pipe without a writer is never waited on.
TEST_F(CliPatch, APluginThatCannotBeReadIsNamedAlikeByEveryCommand) {
  // Names nothing on disk: the only case here that is a usage error.
  const std::string missing = (folder / "plugins" / "Missing.vrx").string();
  // A folder carrying a plugin's name.
  const std::string subfolder = folder.makeFolder("plugins/Folder.vrx").string();
#ifndef _WIN32
  const fs::path fifo = folder / "plugins" / "Pipe.vrx";
  // Opening a FIFO for reading blocks until a writer appears, so a program that opened it before
  // looking at its type would hang.
  ASSERT_TRUE(test::MakeFifo(fifo));
  // A folder nobody may search: what lies in it cannot be looked at.
  test::SetMode(folder.path(), 0755);
  test::SetMode(folder / "plugins", 0755);
  for (const std::string& path : {firmwarePath, good}) test::SetMode(path, 0644);
  folder.write("plugins/Closed/In.vrx", test::ReadFile(good));
  // 0700 leaves the folder to its owner, so the ordinary user that case runs as cannot search it,
  // and In.vrx cannot even be looked at.
  test::SetMode(folder / "plugins/Closed", 0700);
  const std::string closed = (folder / "plugins/Closed/In.vrx").string();
#endif
  // usage is true only for the missing file, whose error line is followed by the usage text;
  // asNobody marks the case that needs an ordinary user.
  struct Case {
    std::string name;
    std::string plugin;
    std::string err;  // stderr's first line
    bool usage;       // the usage text follows
    bool asNobody = false;
  };
  const Case cases[] = {
      {"missing", missing, "no such plugin file: " + missing, true},
      {"folder", subfolder, "cannot read plugin file " + subfolder + ": a folder", false},
#ifndef _WIN32
      {"named pipe", fifo.string(), "cannot read plugin file " + fifo.string() + ": not a regular file", false},
      {"device", "/dev/zero", "cannot read plugin file /dev/zero: not a regular file", false},
      {"in a folder that cannot be searched", closed,
       "cannot read plugin file " + closed + ": Permission denied", false, true},
#endif
  };
  for (const Case& c : cases) {
    // Each case runs under patch, check and lint, with Good ahead of the bad plugin, so the
    // refusal must come before Good is applied or checked: stdout stays empty.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"patch", firmwarePath, good, c.plugin, "-o", out},
                                                 {"check", firmwarePath, good, c.plugin},
                                                 {"lint", good, c.plugin}}) {
      SCOPED_TRACE(c.name + ": " + args.front());
      test::ProcessResult result;
      // Runs as an ordinary user only for the unsearchable folder; the other cases run with
      // default options.
      const auto run = [&] { result = RunCli(args, c.asNobody ? AsOrdinaryUser() : test::ProcessOptions{}); };
#ifdef _WIN32
      run();
#else
      // Every run goes through test::WaitedOnFifo with the pipe, and the result must be false,
      // following the rule above that a pipe without a writer is never waited on.
      EXPECT_FALSE(test::WaitedOnFifo(fifo, run));
#endif
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_EQ(result.out, "");
      // For usage errors only the first stderr line is exact; the usage text after it is looked
      // for by its Usage: heading.
      const std::string first = "vostrel-cli: " + c.err + "\n";
      if (c.usage) {
        EXPECT_EQ(result.err.substr(0, first.size()), first) << result.err;
        EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
      } else {
        // Other refusals print exactly one line to stderr.
        EXPECT_EQ(result.err, first);
      }
      // patch never created out.bin, since the refusal came before any change ran.
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

TEST_F(CliPatch, AFirmwareThatCannotBeLoadedExitsTwo) {
  const auto hugePath = folder / "huge.bin";
  // Exactly 1 << 32 bytes; the message must name 4 GiB.
  ASSERT_TRUE(test::MakeSparseFile(hugePath, std::uint64_t{1} << 32));  // exactly 4 GiB

  struct Case {
    std::string firmware;
    std::string message;
  };
  const Case cases[] = {
      {(folder / "missing.bin").string(), "File stream Error: File name not found!"},
      {folder.path().string(), "File stream Error: File name not found!"},
      {hugePath.string(), "4 GiB"},
  };
  // A missing file and a folder given as FIRMWARE give the same load message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    const auto result = RunCli({"patch", c.firmware, good, "-o", out});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // No plugin header in stdout: no plugin ran after the load failed.
    EXPECT_EQ(result.out.find("Good"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(CliPatch, AnUnknownCidWarnsAndStillPatches) {
  // Built with 0x2A in place of 0x1D: the image loads, but its CID is not recognized.
  const auto unknown = folder.write("unknown.bin", test::FirmwareBytes(0x1000, 0x2A)).string();
  const auto result = RunCli({"patch", unknown, good});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The warning goes to stderr, yet the exit code is still 0.
  EXPECT_NE(result.err.find("Bad description"), std::string::npos) << result.err;
  // rfind at position 0 tests that stdout starts with this text: the unrecognized-CID line stands
  // where the CID line would, and the plugin still runs.
  EXPECT_EQ(result.out.rfind("CID файла не распознан\nРазмер файла: 00001000\n\nGood\n", 0), 0u) << result.out;
}

TEST_F(CliPatch, AnOutputThatCannotBeWrittenExitsTwoAndChangesNothing) {
#ifndef _WIN32
  const auto fifo = folder / "pipe.bin";
  ASSERT_TRUE(test::MakeFifo(fifo));
#endif
  // A folder with a name like an output file's.
  const auto subfolder = folder.makeFolder("taken.bin");
  struct Case {
    std::string name;
    fs::path output;
    std::string reason;
  };
  const Case cases[] = {
      {"missing folder", folder / "no folder" / "out.bin", "No such file or directory"},
      {"folder", subfolder, "folder"},
#ifdef _WIN32
      {"device", "NUL", "device"},
#else
      {"named pipe", fifo, "named pipe"},
      {"character device", "/dev/null", "character device"},
#endif
  };
  // Snapshot of the folder's entries, compared after all cases to show that no run left any new
  // entry beside its target.
  const auto before = test::Entries(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunCli({"patch", firmwarePath, good, "-o", c.output.string()});
    EXPECT_EQ(result.exitCode, 2);
    // Each error names the target after "not saved to" and then gives its reason: missing folder,
    // folder, named pipe or device.
    EXPECT_NE(result.err.find("not saved to " + c.output.string() + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
  EXPECT_EQ(test::Entries(folder.path()), before);
  // Nothing was written inside the folder given as the output.
  EXPECT_TRUE(test::Entries(subfolder).empty());
#ifndef _WIN32
  // /dev/null is still a character device: the program did not replace it with a file.
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
#endif
}

TEST_F(CliPatch, AnOutputThroughALinkReplacesTheLinkedFile) {
  VOSTREL_SKIP_ON_WINDOWS(test::kNoLinksOnWindows);
  // The file holds "old"; the link below reaches it by its bare name, a relative target.
  const auto real = folder.write(std::string(250, 'r'), "old");  // a long name saves too
  fs::create_symlink(real.filename(), folder / "link.bin");
  const auto result = RunCli({"patch", firmwarePath, good, "-o", (folder / "link.bin").string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::string expected = firmware;
  expected[0x20] = '\xCA';
  expected[0x21] = '\xFE';
  // The image lands in the linked file, not in a new file at link.bin.
  EXPECT_TRUE(test::ReadFile(real) == expected);
  EXPECT_TRUE(fs::is_symlink(folder / "link.bin"));
  // Exactly the fixture's inputs, the link and the real file: no out.bin, no other entry left.
  EXPECT_EQ(test::Entries(folder.path()), (std::set<std::string>{"fw.bin", "plugins", "link.bin", real.filename().string()}));
}

#ifdef _WIN32
// Names outside the local code page reach the program whole (its command line
// is read as UTF-16) and come back as UTF-8 in its lines.
TEST_F(CliPatch, CyrillicNamesOnWindows) {
  // Folder and file names in Cyrillic, from u8 literals so that fs::path takes them as UTF-8.
  const fs::path cyrillic = folder.makeFolder(fs::path(u8"Прошивки"));
  const fs::path firmwareFile = test::WriteFile(cyrillic / fs::path(u8"прошивка.bin"), firmware);
  const fs::path plugin = cyrillic / fs::path(u8"Громче.vrx");
  fs::copy_file(good, plugin);
  const fs::path output = cyrillic / fs::path(u8"выход.bin");

  // Utf8FromPath turns each path into UTF-8 text for the command line.
  const auto result = RunCli({"patch", Utf8FromPath(firmwareFile), Utf8FromPath(plugin), "-o", Utf8FromPath(output)});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The header shows the plugin's Cyrillic name as UTF-8.
  EXPECT_EQ(result.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Громче",
                               "h00000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", ""}));
  std::string expected = firmware;
  expected[0x20] = '\xCA';
  expected[0x21] = '\xFE';
  EXPECT_EQ(test::ReadFile(output), expected);

  // A three-level tree with Cyrillic names at each level, so list must pass them through at phone,
  // revision and file level.
  test::WriteFile(folder / fs::path(u8"Плагины/Телефон/Р1/Звук.vrx"), test::CrLfLines({"[Plugin]", "info=x"}));
  const std::string root = Utf8FromPath(folder / fs::path(u8"Плагины"));
  EXPECT_EQ(RunCli({"list", "--plugins", root}).out, "Телефон\n");
  EXPECT_EQ(RunCli({"list", "--plugins", root, "Телефон"}).out, "Р1\n");
  const auto plugins = RunCli({"list", "--plugins", root, "Телефон", "Р1"});
  // Only the name and info columns are pinned, by a prefix match at position 0.
  EXPECT_EQ(plugins.out.rfind("Звук.vrx\tx\t", 0), 0u) << plugins.out << plugins.err;
}

// Paths as Windows users write them: a drive letter, backslashes, or forward
// slashes, mixed on one command line.
TEST_F(CliPatch, DriveLettersAndEitherSlashOnWindows) {
  // make_preferred gives backslashes; the ASSERT checks that the path starts with a drive letter,
  // a colon and a backslash.
  const std::string backslashes = fs::path(firmwarePath).make_preferred().string();
  ASSERT_EQ(backslashes.substr(1, 2), ":\\") << backslashes;
  // generic_string gives the plugin path with forward slashes.
  const std::string forwardSlashes = fs::path(good).generic_string();
  // The output mixes forward slashes in the folder with a backslash before the file name.
  const std::string mixed = folder.path().generic_string() + "\\mixed.bin";
  const auto result = RunCli({"patch", backslashes, forwardSlashes, "-o", mixed});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\nGood\nh00000020 ... Ok -> 2 bytes\n"), std::string::npos) << result.out;
  // Only the size is checked: the mixed path had to be saved at folder/mixed.bin.
  EXPECT_EQ(test::ReadFile(folder / "mixed.bin").size(), firmware.size());
}

// An output that another program holds open is not replaced: the old file and
// its folder stay as they were, and the message says why.
TEST_F(CliPatch, AnOutputOpenInAnotherProgramIsLeftAsItWas) {
  // held.bin holds "old" before the run.
  const auto target = folder.write("held.bin", "old");
  const auto before = test::Entries(folder.path());
  {
    // HeldFile keeps target open for its lifetime; the inner block ends it before the second run.
    const test::HeldFile held(target);
    const auto result = RunCli({"patch", firmwarePath, good, "-o", target.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("not saved to " + target.string() + ": it is open in another program"),
              std::string::npos)
        << result.err;
    // The refused save left the old content and added no entry to the folder.
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_EQ(test::Entries(folder.path()), before);
  }
  // Once the handle is closed the same command succeeds and writes the whole image.
  const auto result = RunCli({"patch", firmwarePath, good, "-o", target.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(test::ReadFile(target).size(), firmware.size());
}
#endif

TEST_F(CliPatch, BadCommandLinesAreUsageErrors) {
  // Each list is wrong in one place: no command, an unknown command, too few names, -o without a
  // value or with an empty one, -o twice, unknown options, too many list levels, --reverse without
  // a plugin, check with too few names, with --plugins lacking a revision, mixing plugin files
  // with --plugins, or an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"patch"},
      {"patch", firmwarePath},
      {"patch", firmwarePath, good, "-o"},
      {"patch", firmwarePath, good, "-o", ""},
      {"patch", firmwarePath, good, "-o", out, "-o", (folder / "second.bin").string()},
      {"patch", "--bogus", firmwarePath, good},
      {"list", "--plugins"},
      {"list", "--bogus"},
      {"list", "--plugins", folder.path().string(), "a", "b", "c"},
      {"patch", "--reverse", firmwarePath},
      {"check"},
      {"check", firmwarePath},
      {"check", firmwarePath, "--plugins", folder.path().string(), "P"},
      {"check", firmwarePath, good, "--plugins", folder.path().string(), "P", "R"},
      {"check", "-x", firmwarePath, good},
      {"lint"},
      {"lint", "--bogus", good},
#ifndef VOSTREL_WITH_UPDATE
      {"update"},
      {"publish", folder.path().string(), "http://h/", (folder / "out").string()},
#endif
  };
  // Each one exits 2, with the usage text on stderr and nothing on stdout.
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = RunCli(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Neither output file appears, not even for the duplicate -o case.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(folder / "second.bin"));
}

// Every command reads its command line alike: an unknown option is a usage
// error shown escaped, and "--" ends the options, so that an argument after it
// that starts with '-' (even -h) is a name.
TEST_F(CliPatch, EveryCommandReadsItsOptionsAlike) {
  // An empty folder given as the plugin tree to list and update.
  const std::string tree = folder.makeFolder("tree").string();
  const std::string none = (folder / "none").string();
  // An unknown option that carries an ESC sequence, so each command must both name it and escape
  // it.
  const std::string bogus = "--bo\x1B[2Jgus";
  // After "--", -h and -v are read as names, so they produce "no such" errors rather than help; an
  // update or publish run after "--" reaches its folder check.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"patch", bogus, firmwarePath, good}, "unknown option --bo\\x1B[2Jgus"},
      {{"check", firmwarePath, good, bogus}, "unknown option --bo\\x1B[2Jgus"},
      {{"lint", bogus, good}, "unknown option --bo\\x1B[2Jgus"},
      {{"list", "--plugins", tree, bogus}, "unknown option --bo\\x1B[2Jgus"},
      {{"patch", firmwarePath, "--", "-h"}, "no such plugin file: -h"},
      {{"check", firmwarePath, "--", "-v"}, "no such plugin file: -v"},
      {{"lint", "--", "-h"}, "no such plugin file: -h"},
      {{"list", "--plugins", tree, "--", "-h"}, "no phone folder -h"},
#ifdef VOSTREL_WITH_UPDATE
      {{"update", "--plugins", tree, bogus}, "unknown option --bo\\x1B[2Jgus"},
      {{"publish", bogus, tree, "http://h/", (folder / "out").string()}, "unknown option --bo\\x1B[2Jgus"},
      {{"update", "--plugins", none, "--"}, "no plugin folder"},
      {{"publish", "--", "-h", "http://h/", (folder / "out").string()}, "no plugin folder"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    // The error text repeats outside input, yet no raw ESC reaches stderr.
    EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << "escaped";
  }
  // publish did not create its output folder.
  EXPECT_FALSE(fs::exists(folder / "out"));
}

// Help goes to stdout with exit 0 and nothing on stderr, unlike the usage errors above, which go
// to stderr with exit 2.
TEST(Cli, HelpExitsZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"patch", "--help"}, {"list", "-h"}, {"check", "--help"}, {"lint", "-h"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = RunCli(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Usage"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST(CliList, ListsEachLevelOfThePluginTree) {
  test::TempFolder folder;
  // Author and info as single-byte Cyrillic text; the expected rows below show them as UTF-8.
  folder.write("Plugins/K750/R1EA/b.vrx",
               test::CrLfLines({"[Plugin]", "Author=\xC8\xE2\xE0\xED", "Ported=Pavel", "Description=More",
                                "info=\xC7\xE2\xF3\xEA"}));
  folder.write("Plugins/K750/R1EA/a.vrx", test::CrLfLines({"[Plugin]", "Author=Ivan", "info=Beep"}));
  // No-break spaces (0xA0), as text copied from a word processor has them.
  folder.write("Plugins/K750/R1EA/c.vrx",
               test::CrLfLines({"[Plugin]", "Author=A\xA0" "B", "info=Louder\xA0speaker\xA0", "Description=x"}));
  // Not a .vrx file, so it is not listed.
  folder.write("Plugins/K750/R1EA/notes.txt", "x");
  // An empty revision: listing it prints nothing and exits 0.
  folder.makeFolder("Plugins/K750/R1AA");
  // A phone with no revisions, still listed as a phone.
  folder.makeFolder("Plugins/W800");
  const std::string root = (folder / "Plugins").string();

  // Each case: arguments, exit code, the whole stdout and a piece of stderr, empty meaning stderr
  // must be empty.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;  // a piece of stderr
  };
  const Case cases[] = {
      {{"list", "--plugins", root}, 0, Lines({"K750", "W800"}), ""},
      {{"list", "--plugins", root, "K750"}, 0, Lines({"R1AA", "R1EA"}), ""},
      {{"list", "--plugins", root, "K750", "R1EA"},
       0,
       Lines({"a.vrx\tBeep\tАвтор: Ivan\tПортировал: \tДоп. сведения: ",
              "b.vrx\tЗвук\tАвтор: Иван\tПортировал: Pavel\tДоп. сведения: More",
              "c.vrx\tLouder\u00A0speaker\u00A0\tАвтор: A\u00A0B\tПортировал: \tДоп. сведения: x"}),
       ""},
      {{"list", "--plugins", root, "K750", "R1AA"}, 0, "", ""},
      {{"list", "--plugins", root, "T610"}, 2, "", "no phone folder T610"},
      {{"list", "--plugins", root, "K750", "R9"}, 2, "", "no revision folder R9"},
      {{"list", "--plugins", (folder / "nothing").string()}, 2, "", "no plugin folder"},
  };
  // Rows come sorted by name at every level: K750 before W800, R1AA before R1EA, a.vrx to c.vrx,
  // though the files were written b, a, c.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
  }
}

TEST(CliList, AFolderThatCannotBeListedExitsTwo) {
  VOSTREL_SKIP_ON_WINDOWS(test::kPosixOnly);
  test::TempFolder folder;
  // Folders opened to others, since each case runs as an ordinary user.
  test::SetMode(folder.path(), 0755);
  folder.write("Plugins/P/R/a.vrx", "[Plugin]\r\ninfo=a\r\n");
  const std::string root = (folder / "Plugins").string();
  for (const char* path : {"Plugins", "Plugins/P"}) test::SetMode(folder / path, 0755);
  struct Case {
    std::string locked;  // the folder made unlistable
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"Plugins", {"list", "--plugins", root}},
      {"Plugins/P", {"list", "--plugins", root, "P"}},
      {"Plugins/P/R", {"list", "--plugins", root, "P", "R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locked);
    // Only the level the case lists is locked, one at a time.
    test::SetMode(folder / c.locked, 0300);  // may be entered, not listed
    const auto result = RunCli(c.args, AsOrdinaryUser());
    // Restored at once, before the checks, so the next case can reach its deeper folder whatever
    // this case found.
    test::SetMode(folder / c.locked, 0755);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    // Exactly one stderr line, naming the locked folder itself.
    EXPECT_EQ(result.err, "vostrel-cli: cannot list " + (folder / c.locked).string() + ": Permission denied\n");
  }
}

// A plugin file that cannot be read is named on stderr instead of a row of
// empty texts, and the exit status is 2; the others are listed.
TEST(CliList, APluginThatCannotBeReadExitsTwo) {
  test::TempFolder folder;
  folder.write("Plugins/P/R/a.vrx", "[Plugin]\r\ninfo=a\r\n");
  const auto big = folder / "Plugins/P/R/big.vrx";
  // One byte over the plugin file limit.
  ASSERT_TRUE(test::MakeSparseFile(big, PluginFile::kLargestFile + 1));
#ifndef _WIN32
  // Folders and readable files opened to others for the ordinary-user run; locked.vrx then gets
  // mode 0.
  test::SetMode(folder.path(), 0755);
  for (const char* path : {"Plugins", "Plugins/P", "Plugins/P/R"}) test::SetMode(folder / path, 0755);
  for (const char* path : {"Plugins/P/R/a.vrx", "Plugins/P/R/big.vrx"}) test::SetMode(folder / path, 0644);
  const auto locked = folder.write("Plugins/P/R/locked.vrx", "[Plugin]\r\ninfo=locked\r\n");
  test::SetMode(locked, 0);
#endif
  // big.vrx's message says larger than 256 MiB and names it as the limit for a plugin file;
  // make_preferred gives the path in the form the program prints it.
  std::string expectedErr = "vostrel-cli: cannot read plugin file " + fs::path(big).make_preferred().string() +
                            ": larger than 256 MiB, the limit for a plugin file\n";
  test::ProcessOptions options;
#ifndef _WIN32
  // locked.vrx's line follows big.vrx's, matching name order.
  expectedErr += "vostrel-cli: cannot read plugin file " + locked.string() + ": permission denied\n";
  options = AsOrdinaryUser();
#endif
  const auto result = RunCli({"list", "--plugins", (folder / "Plugins").string(), "P", "R"}, options);
  EXPECT_EQ(result.exitCode, 2);
  // a.vrx still gets its row; the unreadable files get no row of empty texts.
  EXPECT_EQ(result.out, "a.vrx\ta\tАвтор: \tПортировал: \tДоп. сведения: \n");
  EXPECT_EQ(result.err, expectedErr);
}

#ifdef VOSTREL_WITH_UPDATE
TEST(CliUpdate, PublishedTreeServedAndFetched) {
  test::TempFolder folder;
  // Three plugins in two phones, one with a Cyrillic name and one of 3000 bytes.
  folder.write("tree/K750/R1/clock.vrx", "clock");
  folder.write("tree/K750/R1/Часы.vrx", "\xD7\xE0\xF1\xFB");
  folder.write("tree/W800/R2/menu.vrx", std::string(3000, 'm'));
  // The server serves the served folder, which publish writes into below, so update fetches
  // exactly what publish produced.
  const test::HttpServer server(folder.makeFolder("served"));
  const std::string base = server.url("/vostrel/plugins/");
  const std::string out = (folder / "served/vostrel/plugins").string();

  // publish takes the tree, the base URL and the output folder, and prints each published path
  // relative to the tree.
  const auto published = RunCli({"publish", (folder / "tree").string(), base, out});
  EXPECT_EQ(published.exitCode, 0) << published.err;
  EXPECT_EQ(published.out, Lines({"K750/R1/clock.vrx", "K750/R1/Часы.vrx", "W800/R2/menu.vrx"}));

  const std::string plugins = folder.makeFolder("Plugins").string();
  // One file at a time or many: the same files, printed in the list's order.
  for (const std::vector<std::string>& parallel : {std::vector<std::string>{}, {"--parallel", "1"}, {"--parallel", "32"}}) {
    SCOPED_TRACE(testing::PrintToString(parallel));
    // A fresh, empty Plugins folder for each pass, so each pass fetches everything anew.
    std::filesystem::remove_all(plugins);
    std::filesystem::create_directory(plugins);
    std::vector<std::string> args = {"update", "--base-url", base, "--plugins", plugins};
    args.insert(args.end(), parallel.begin(), parallel.end());
    const auto fetched = RunCli(args);
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err;
    EXPECT_EQ(fetched.out, published.out);
    EXPECT_EQ(fetched.err, "");
    // update keeps the server's links.lst in the plugin folder; it is removed so the tree
    // comparison sees plugin files only.
    std::filesystem::remove(folder / "Plugins/links.lst");
    EXPECT_EQ(test::FilesUnder(plugins), test::FilesUnder(folder / "tree"));
  }

  // One plugin gone from the server: the rest is fetched, the old copy stays.
  std::filesystem::remove(folder / "served/vostrel/plugins/K750/R1/clock.vrx");
  // A local clock.vrx with other content, to see whether a failed fetch overwrites it.
  test::WriteFile(folder / "Plugins/K750/R1/clock.vrx", "old");
  const auto partly = RunCli({"update", "--base-url", base, "--plugins", plugins});
  // One missing file gives exit 1, not 2: the list and the other files were reached.
  EXPECT_EQ(partly.exitCode, 1) << partly.err;
  EXPECT_EQ(partly.out, Lines({"K750/R1/Часы.vrx", "W800/R2/menu.vrx"}));
  EXPECT_EQ(partly.err, "vostrel-cli: " + base + "K750/R1/clock.vrx: HTTP status 404\n");
  // The 404 left the local copy as it was.
  EXPECT_EQ(test::ReadFile(folder / "Plugins/K750/R1/clock.vrx"), "old");
}

TEST(CliUpdate, NothingReachableAndBadCommandLinesExitTwo) {
  test::TempFolder folder;
  const std::string plugins = folder.makeFolder("Plugins").string();
  const test::HttpServer server(folder.makeFolder("empty"));
  // Each case stops update or publish with exit 2: no links.lst on the server, a scheme other than
  // http and https, no plugin folder, or a bad argument; --parallel accepts only whole counts from
  // 1 to 32.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"update", "--base-url", server.url("/vostrel/plugins/"), "--plugins", plugins}, "links.lst: HTTP status 404"},
      {{"update", "--base-url", "ftp://127.0.0.1/x/", "--plugins", plugins}, "only http and https"},
      {{"update", "--plugins", (folder / "none").string()}, "no plugin folder"},
      {{"update", "--base-url"}, "--base-url needs a URL"},
      {{"update", "extra"}, "unknown argument extra"},
      {{"update", "--parallel"}, "--parallel needs a count"},
      {{"update", "--parallel", "0"}, "--parallel needs a count from 1 to 32, not 0"},
      {{"update", "--parallel", "33"}, "--parallel needs a count from 1 to 32, not 33"},
      {{"update", "--parallel", "8x"}, "--parallel needs a count from 1 to 32, not 8x"},
      {{"update", "--parallel", "-1"}, "--parallel needs a count from 1 to 32, not -1"},
      {{"publish", plugins, "http://h/"}, "publish needs"},
      {{"publish", (folder / "none").string(), "http://h/", (folder / "out").string()}, "no plugin folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
}

// Names and reasons come from outside; no control character reaches the
// terminal as it is, on stdout or stderr.
bool HasRawControl(const std::string& text) {
  // True for any C0 control byte but newline, for DEL, and for a UTF-8 C1 control, 0xC2 followed
  // by 0x80 to 0x9F: "\xC2\x9B" counts, while the no-break space "\xC2\xA0" does not.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    // The i + 1 bound keeps a final lone 0xC2 from reading past the end.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

TEST(CliUpdate, LinesNotUsedAndHostileNamesAreReportedEscapedWithExitOne) {
  test::TempFolder folder;
  const test::HttpServer server(folder.makeFolder("served"));
  const std::string base = server.url("/vostrel/plugins/");
  // The only entry that should be fetched.
  folder.write("served/vostrel/plugins/K750/R1/good.vrx", "good");
  // Served under the names the server decodes them to: only the name check keeps them out.
  folder.write("served/vostrel/plugins/K750/R1/a\xC2\x9B[2J.vrx", "C1");
  folder.write("served/vostrel/plugins/K750/R1/a\xC2\x98.vrx", "C1");
  folder.write("served/vostrel/plugins/W800/only.vrx", "no revision");
  // links.lst mixes one good line with rejects: a blank line, which draws no message, a path with
  // no revision, a URL on another host, the list itself, a percent-encoded and a raw C1 control
  // character, and a raw ESC.
  const std::string list = "\r\n" + base + "W800/only.vrx\r\n" + "http://elsewhere.example/vostrel/plugins/K750/R1/good.vrx\r\n" +
                           base + "links.lst\r\n" + base + "K750/R1/a%C2%9B[2J.vrx\r\n" + base +
                           "K750/R1/a\x98.vrx\r\n" + base + "K750/R1/b\x1B[2J.vrx\r\n" + base + "K750/R1/good.vrx\r\n";
  folder.write("served/vostrel/plugins/links.lst", list);
  const std::string plugins = folder.makeFolder("Plugins").string();
  const auto result = RunCli({"update", "--base-url", base, "--plugins", plugins});
  // Rejected lines make the exit 1, while the good file still arrives.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.out, "K750/R1/good.vrx\n");
  // One stderr line per rejected entry, in list order: the URL escaped and, for control
  // characters, the name as written in the list.
  EXPECT_EQ(result.err,
            Lines({"vostrel-cli: " + base + "W800/only.vrx: no PHONE/REVISION/FILE after the base URL",
                   "vostrel-cli: http://elsewhere.example/vostrel/plugins/K750/R1/good.vrx: not under the base URL " + base,
                   "vostrel-cli: " + base + "links.lst: the server's list links.lst, not a plugin file",
                   "vostrel-cli: " + base + "K750/R1/a\\x9B[2J.vrx: a control character in the name (a%C2%9B[2J.vrx)",
                   "vostrel-cli: " + base + "K750/R1/a\\x98.vrx: a control character in the name (a\\x98.vrx)",
                   "vostrel-cli: " + base + "K750/R1/b\\x1B[2J.vrx: a control character in the name (b\\x1B[2J.vrx)"}));
  EXPECT_FALSE(HasRawControl(result.err));
  // Only K750 was created: W800's entry was rejected before any folder was made, and links.lst is
  // kept.
  EXPECT_EQ(test::Entries(folder / "Plugins"), (std::set<std::string>{"K750", "links.lst"}));
  // Nothing but good.vrx in the revision folder.
  EXPECT_EQ(test::Entries(folder / "Plugins/K750/R1"), std::set<std::string>{"good.vrx"});
}

TEST(CliUpdate, AServerThatHangsUpDidNotAnswer) {
  test::TempFolder folder;
  const test::HttpServer server(folder.makeFolder("served"));
  const std::string plugins = folder.makeFolder("Plugins").string();
  // The test server hangs up on any request whose path ends in _hangup: the
  // list's URL here is .../_hangup?/links.lst.
  const auto result = RunCli({"update", "--base-url", server.url("/vostrel/_hangup?/"), "--plugins", plugins});
  // Exit 2: without links.lst there is nothing to update.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("links.lst: the server did not answer"), std::string::npos) << result.err;
  // The message is the program's own wording, not "Can't open URL!".
  EXPECT_EQ(result.err.find("Can't open URL!"), std::string::npos) << result.err;
}

TEST(CliPublish, LinksOutOfTheTreeAndControlCharactersAreLeftOutAndShownEscaped) {
  VOSTREL_SKIP_ON_WINDOWS(test::kNoLinksOnWindows);
  test::TempFolder folder;
  // A file outside the tree for the links below to point at.
  const std::string secret = folder.write("etc/shadow", "root:secret").string();
  folder.write("tree/K750/R1/ok.vrx", "ok");
  folder.write("tree/K750/R1/a\xC2\x9B[2J.vrx", "C1 control");
  // A folder link and a file link, both leading out of the tree.
  std::filesystem::create_directory_symlink(folder / "etc", folder / "tree/K750/Etc");
  std::filesystem::create_symlink(secret, folder / "tree/K750/R1/shadow.vrx");
  const auto result = RunCli({"publish", (folder / "tree").string(), "http://h/p/", (folder / "out").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "K750/R1/ok.vrx\n");
  // Left-out entries are named in path order, each with its reason, and make the exit 1.
  EXPECT_EQ(result.err, Lines({"vostrel-cli: left out K750/Etc: a symbolic link leads out of the plugin folder",
                               "vostrel-cli: left out K750/R1/a\\x9B[2J.vrx: a control character in the name",
                               "vostrel-cli: left out K750/R1/shadow.vrx: a symbolic link leads out of the plugin folder"}));
  EXPECT_FALSE(HasRawControl(result.err));
  // The output holds only ok.vrx and the two lists: links.lst with one full URL per file, web.lst
  // nesting phone, revision and file names between ( and ) lines, all with CRLF.
  EXPECT_EQ(test::FilesUnder(folder / "out"),
            (std::map<std::string, std::string>{{"K750/R1/ok.vrx", "ok"},
                                                {"links.lst", "http://h/p/K750/R1/ok.vrx\r\n"},
                                                {"web.lst", "K750\r\n(\r\nR1\r\n(\r\nok.vrx\r\n)\r\n)\r\n"}}));
}

TEST(CliPublish, NamesTheClientWouldRefuseAreLeftOut) {
  VOSTREL_SKIP_ON_WINDOWS("Windows makes no file of a device's name");
  test::TempFolder folder;
  folder.write("tree/K750/R1/ok.vrx", "ok");
  // nul is a reserved device name; publish leaves it out, so no client is offered a name it would
  // refuse.
  folder.write("tree/K750/R1/nul.vrx", "refused");
  const auto result = RunCli({"publish", (folder / "tree").string(), "http://h/p/", (folder / "out").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "K750/R1/ok.vrx\n");
  EXPECT_NE(result.err.find("left out K750/R1/nul.vrx: a reserved device name"), std::string::npos) << result.err;
  // links.lst lists only ok.vrx, and nul.vrx is not copied.
  EXPECT_EQ(test::ReadFile(folder / "out/links.lst"), "http://h/p/K750/R1/ok.vrx\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "out/K750/R1/nul.vrx"));
}

#endif

// Whether a plugin fits, without writing: one image/plugin pair per verdict,
// with the change behind it under -v. Changes are judged in the order patch
// takes them, each meeting the bytes the ones before it leave.
TEST_F(CliPatch, CheckGivesEachPluginItsVerdict) {
  const std::string at20 = original(0x20, 2);
  const std::string at40 = original(0x40, 2);
  // A copy of the fixture image with hex pairs written at given offsets: {0x20, "CAFE"} sets byte
  // 0x20 to 0xCA and 0x21 to 0xFE.
  const auto withBytes = [&](std::initializer_list<std::pair<std::size_t, std::string>> changes) {
    std::string image = firmware;
    for (const auto& [offset, hex] : changes) {
      for (std::size_t i = 0; i < hex.size() / 2; ++i) image[offset + i] = static_cast<char>(HexToInt(hex.substr(2 * i, 2)));
    }
    return image;
  };
  // A Multi=2 plugin whose second change searches the CAFE its first change writes, ending in BEEF
  // at 0x20.
  const std::vector<std::string> chained = {"Multi=2", "Offset=00000020", "SearchData=" + at20, "ReplaceData=CAFE",
                                            "Offset1=00000020", "SearchData1=CAFE", "ReplaceData1=BEEF"};
  // Two independent changes, at 0x20 and at 0x40.
  const std::vector<std::string> two = {"Multi=2", "Offset=00000020", "SearchData=" + at20, "ReplaceData=CAFE",
                                        "Offset1=00000040", "SearchData1=" + at40, "ReplaceData1=BEEF"};
  // Each case: the image checked, the plugin's keys, the verdict and the -v line naming the change
  // behind it.
  struct Case {
    std::string name;
    std::string image;
    std::vector<std::string> keys;  // the plugin's lines after [Plugin]
    std::string verdict;
    std::string change;  // the -v line; empty: none
  };
  const Case cases[] = {
      {"applies", firmware, {"Offset=00000020", "SearchData=" + at20, "ReplaceData=CAFE"}, "applies", ""},
      {"applies, the second change on the first's bytes", firmware, chained, "applies", ""},
      {"applied", withBytes({{0x20, "CAFE"}}), {"Offset=00000020", "SearchData=" + at20, "ReplaceData=CAFE"},
       "applied", ""},
      {"applied, both changes", withBytes({{0x20, "BEEF"}}), chained, "applied", ""},
      {"writes what is there: applied", firmware, {"Offset=00000020", "SearchData=" + at20, "ReplaceData=" + at20},
       "applied", ""},
      // The change named is the one still to come, not the one in place.
      {"partly applied", withBytes({{0x40, "BEEF"}}), two, "partly applied", "change 0: h00000020 ... Ok -> 2 bytes"},
      {"conflicts: other bytes", firmware, {"Offset=00000040", "SearchData=" + flipped(0x40), "ReplaceData=0000"},
       "conflicts", "change 0: h00000040 ... Not Found: found " + at40 + ", SearchData " + flipped(0x40) + ", ReplaceData 0000"},
      {"conflicts: one of two changes", withBytes({{0x20, "CAFE"}, {0x40, "0102"}}), two, "conflicts",
       "change 1: h00000040 ... Not Found: found 0102, SearchData " + at40 + ", ReplaceData BEEF"},
      {"conflicts: outside the image", firmware, {"Offset=00001000", "SearchData=00", "ReplaceData=01"}, "conflicts",
       "change 0: h00001000 ... No such offset"},
      {"conflicts: a change without keys", firmware,
       {"Multi=2", "Offset=00000020", "SearchData=" + at20, "ReplaceData=CAFE"}, "conflicts",
       "change 1: h ... Not Found: found -, SearchData -, ReplaceData -"},
      {"malformed", withBytes({{0x20, "CAFE"}}), {"Offset=00000020", "SearchData=" + at20, "ReplaceData=CAFG"},
       "malformed", "change 0: h00000020 ... ReplaceData not hex"},
      {"malformed: an Offset not hex, the bytes at 0 matching", firmware,
       {"Offset=G", "SearchData=" + original(0, 2), "ReplaceData=CAFE"}, "malformed", "change 0: hG ... Offset not hex"},
  };
  // Image and plugin are rewritten per case, since several cases start from an image already
  // changed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = folder.write("image.bin", c.image).string();
    std::string text = "[Plugin]\r\n";
    for (const std::string& line : c.keys) text += line + "\r\n";
    const std::string plugin = folder.write("plugins/P.vrx", text).string();
    // Only applies and applied count as fitting; every other verdict exits 1.
    const bool fits = c.verdict == "applies" || c.verdict == "applied";

    const auto plain = RunCli({"check", image, plugin});
    EXPECT_EQ(plain.exitCode, fits ? 0 : 1) << plain.err;
    // One line per plugin: its path as given, a colon and the verdict.
    EXPECT_EQ(plain.out, plugin + ": " + c.verdict + "\n");
    EXPECT_EQ(plain.err, "");
    const auto verbose = RunCli({"check", "-v", image, plugin});
    // -v adds the change line, indented two spaces, only when there is one.
    EXPECT_EQ(verbose.out, plugin + ": " + c.verdict + "\n" + (c.change.empty() ? "" : "  " + c.change + "\n"));
    EXPECT_EQ(test::ReadFile(image), c.image) << "check writes nothing";
  }
}

// Each plugin is checked alone against the image (one check's changes do not
// carry over to the next), a revision folder is checked whole, and what stops
// patch stops check.
TEST_F(CliPatch, CheckTakesEachPluginAloneAndWholeRevisions) {
  // Each plugin is checked on the unpatched image: After conflicts because Good's CAFE is not
  // carried over, unlike in patch.
  const auto result = RunCli({"check", firmwarePath, good, after, differs});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, Lines({good + ": applies", after + ": conflicts", differs + ": conflicts"}));

  folder.write("tree/Phone/R1/b_good.vrx", test::ReadFile(good));
  folder.write("tree/Phone/R1/a_after.vrx", test::ReadFile(after));
  folder.write("tree/Phone/R1/notes.txt", "not a plugin");
  // --plugins with a phone and a revision checks every .vrx there, each shown by its file name,
  // not its path.
  const auto revision = RunCli({"check", firmwarePath, "--plugins", (folder / "tree").string(), "Phone", "R1"});
  EXPECT_EQ(revision.exitCode, 1) << revision.err;
  // a_after.vrx comes first by name and conflicts; notes.txt is not checked.
  EXPECT_EQ(revision.out, Lines({"a_after.vrx: conflicts", "b_good.vrx: applies"}));
  const auto fits = RunCli({"check", firmwarePath, good});
  EXPECT_EQ(fits.exitCode, 0);

  // A revision without plugin files: nothing fits, and that is said.
  folder.write("tree/Phone/R2/notes.txt", "not a plugin");
  // A revision with no .vrx file exits 1, with the message on stderr and nothing on stdout.
  const auto empty = RunCli({"check", firmwarePath, "--plugins", (folder / "tree").string(), "Phone", "R2"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "vostrel-cli: no plugin files in " + (folder / "tree/Phone/R2").make_preferred().string() + "\n");

  const auto noSection = folder.write("plugins/NoSection.vrx", "Offset=00000020\r\n").string();
  // What stops check exits 2 with empty stdout, as it would stop patch.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case stops[] = {
      {{"check", firmwarePath, good, noSection}, "no [Plugin] section in " + noSection},
      {{"check", (folder / "missing.bin").string(), good}, "File name not found!"},
      {{"check", firmwarePath, "--plugins", (folder / "tree").string(), "Phone", "R9"}, "no revision folder"},
  };
  for (const Case& c : stops) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto stopped = RunCli(c.args);
    EXPECT_EQ(stopped.exitCode, 2);
    EXPECT_EQ(stopped.out, "");
    EXPECT_NE(stopped.err.find(c.err), std::string::npos) << stopped.err;
  }
}

// patch, then patch --reverse with the same plugins, gives back the image
// byte for byte: changes that overlap and build on each other, a SearchData
// longer than its ReplaceData, and a change that grew the image, whose grown
// bytes --reverse cuts again.
TEST_F(CliPatch, ReverseTakesThePluginsOffAgain) {
  // Chained: 0x20 becomes CAFE, then the change at 0x21 searches that FE plus the original byte at
  // 0x22 and writes 1122, overlapping it; the change at 0x100 searches 4 bytes and writes 2.
  const std::string chained = folder.write("plugins/Chained.vrx",
      test::CrLfLines({"[Plugin]", "Multi=3", "Offset=00000020", "SearchData=" + original(0x20, 2), "ReplaceData=CAFE",
                       "Offset1=00000021", "SearchData1=FE" + original(0x22, 1), "ReplaceData1=1122",
                       "Offset2=00000100", "SearchData2=" + original(0x100, 4), "ReplaceData2=aabb"})).string();
  // Grows: at 0xFFF, the last byte of the 0x1000 image, it searches that byte plus 0000 past the
  // end and writes 3 bytes, so the saved image grows to 0x1002 bytes; its change at 0x40 is
  // independent.
  const std::string grows = folder.write("plugins/Grows.vrx",
      test::CrLfLines({"[Plugin]", "Multi=2", "Offset=00000FFF", "SearchData=" + original(0xFFF, 1) + "0000",
                       "ReplaceData=112233", "Offset1=00000040", "SearchData1=" + original(0x40, 2),
                       "ReplaceData1=0000"})).string();
  const std::string patched = (folder / "patched.bin").string();
  const auto forward = RunCli({"patch", firmwarePath, chained, grows, "-o", patched});
  ASSERT_EQ(forward.exitCode, 0) << forward.out << forward.err;
  // 0x1000 plus the 2 bytes grown by Grows.
  ASSERT_EQ(test::ReadFile(patched).size(), 0x1002u);

  // --reverse takes the plugins in the opposite order and each plugin's changes last to first:
  // Grows' 0x40 then 0xFFF, then Chained's 0x100, 0x21 and 0x20.
  const auto reverse = RunCli({"patch", "--reverse", patched, chained, grows, "-o", out});
  EXPECT_EQ(reverse.exitCode, 0) << reverse.err;
  // Restored counts follow the SearchData lengths: Grows 2 + 3 = 5, Chained 4 + 2 + 2 = 8; the cut
  // of the 2 grown bytes gets its own line with the new size.
  EXPECT_EQ(reverse.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001002", "", "Grows",
                                "h00000040 ... Ok -> 2 bytes", "h00000FFF ... Ok -> 3 bytes",
                                "Cut 2 bytes at the end: size 00001000", "Restored 5 bytes of 5 target", "",
                                "Chained", "h00000100 ... Ok -> 4 bytes", "h00000021 ... Ok -> 2 bytes",
                                "h00000020 ... Ok -> 2 bytes", "Restored 8 bytes of 8 target", ""}));
  EXPECT_TRUE(test::ReadFile(out) == firmware) << "the original, byte for byte";

  // Taking off what is not there finds nothing and writes nothing.
  const auto again = RunCli({"patch", "--reverse", firmwarePath, good, "-o", out});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.out.find("Good\nh00000020 ... Not Found\nRestored 0 bytes of 2 target\n"), std::string::npos)
      << again.out;
  // out.bin still holds the original image.
  EXPECT_TRUE(test::ReadFile(out) == firmware);
}

// A take-off that cuts the image, then a change between the new end and the
// size at load: outside, and the image gains no byte. A file too short for
// the CID byte is saved as it was.
TEST_F(CliPatch, TakingOffAndLoadingNeverMakeUpBytes) {
  // 32 bytes valued 0 to 31, with 0xAA at 16 for A to find.
  std::string image;
  for (int i = 0; i < 32; ++i) image += static_cast<char>(i);
  image[16] = '\xAA';
  const std::string orig = folder.write("orig.bin", image).string();
  // A replaces the one byte at 0x10 with 16 bytes of 0xBB (32 hex digits): the image stays 32
  // bytes, but taking A off shrinks it.
  const std::string a = folder.write("A.vrx", test::CrLfLines({"[Plugin]", "Offset=00000010", "SearchData=AA",
                                                             "ReplaceData=" + std::string(32, 'B')})).string();
  // B's offset 0x18 lies inside the 32 bytes as loaded.
  const std::string b =
      folder.write("B.vrx", test::CrLfLines({"[Plugin]", "Offset=00000018", "SearchData=CC", "ReplaceData=DD"}))
          .string();
  const std::string patched = (folder / "patched.bin").string();
  ASSERT_EQ(RunCli({"patch", orig, a, "-o", patched}).exitCode, 0);
  // Reverse order takes A off first, turning its 16 bytes back into the single AA and cutting the
  // image to 0x11 bytes; B at 0x18 then lies past the new end.
  const auto back = RunCli({"patch", "--reverse", patched, b, a, "-o", out});
  EXPECT_EQ(back.exitCode, 1) << back.err;
  // No such offset, though 0x18 was inside the image as loaded: the image is not padded to reach
  // it.
  EXPECT_NE(back.out.find("B\nh00000018 ... No such offset\n"), std::string::npos) << back.out;
  // 17 bytes: the first 0x10 original bytes plus AA.
  EXPECT_TRUE(test::ReadFile(out) == image.substr(0, 17)) << test::ReadFile(out).size() << " bytes";

  // Ten bytes, shorter than Good's offset 0x20 as well.
  const std::string tenBytes = folder.write("ten.bin", image.substr(0, 10)).string();
  const auto loaded = RunCli({"patch", tenBytes, good, "-o", out});
  // The size line reads 0000000A.
  EXPECT_NE(loaded.out.find("Размер файла: 0000000A\n"), std::string::npos) << loaded.out;
  // Saved unchanged at its 10 bytes, with nothing added.
  EXPECT_TRUE(test::ReadFile(out) == image.substr(0, 10)) << test::ReadFile(out).size() << " bytes";
}

// An output that is an input, by its name or through a link, is refused before
// anything is read: diff never writes a plugin over an image, patch never
// writes an image over a plugin. patch may write over FIRMWARE.
TEST_F(CliPatch, AnOutputThatIsAnInputIsRefused) {
  // A second image, made with 0x2A in place of 0x1D, as diff's second input.
  const std::string patched = folder.write("patched.bin", test::FirmwareBytes(0x1000, 0x2A)).string();
  std::vector<std::string> links;
#ifndef _WIN32
  // A link to patched.bin by its bare name; -o through it must be refused like the name itself.
  fs::create_symlink(fs::path(patched).filename(), folder / "link.bin");
  links.push_back((folder / "link.bin").string());
#endif
  // diff writes a plugin; -o naming either of its images is refused with exit 2.
  for (const std::string& target : std::vector<std::string>{firmwarePath, patched}) {
    const auto refused = RunCli({"diff", firmwarePath, patched, "-o", target});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(": an image is never written over with the plugin"), std::string::npos) << refused.err;
  }
  for (const std::string& target : links) {
    EXPECT_EQ(RunCli({"diff", firmwarePath, patched, "-o", target}).exitCode, 2);
  }
  // Both images are unchanged after every refusal.
  EXPECT_TRUE(test::ReadFile(firmwarePath) == firmware);
  EXPECT_TRUE(test::ReadFile(patched) == test::FirmwareBytes(0x1000, 0x2A));

  const std::string goodText = test::ReadFile(good);
  // -o naming a plugin given to patch is refused, and stdout stays empty because nothing ran.
  const auto overPlugin = RunCli({"patch", firmwarePath, after, good, "-o", good});
  EXPECT_EQ(overPlugin.exitCode, 2);
  EXPECT_EQ(overPlugin.out, "");
  EXPECT_NE(overPlugin.err.find("-o " + good + " is " + good + ": a plugin is never written over"), std::string::npos)
      << overPlugin.err;
  EXPECT_EQ(test::ReadFile(good), goodText);

  // In place: FIRMWARE patched and saved over itself.
  const auto inPlace = RunCli({"patch", firmwarePath, good, "-o", firmwarePath});
  // Saving over FIRMWARE itself is allowed and exits 0.
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
  // The bytes at 0x20 now read CAFE in fw.bin itself.
  EXPECT_EQ(test::HexOf(test::ReadFile(firmwarePath), 0x20, 2), "CAFE");
}

// lint prints FILE:LINE: finding, a finding about the whole file without a
// line, nothing for a good plugin; exit 1 when anything is found.
TEST_F(CliPatch, LintPrintsOneLinePerFinding) {
  // Good and After each have a well-formed change, so lint prints nothing and exits 0, though
  // After would not apply to the image: lint reads plugins without one.
  const auto clean = RunCli({"lint", good, after});
  EXPECT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_EQ(clean.out, "");

  const std::string bad = folder.write("plugins/Bad.vrx",
      test::CrLfLines({"[Plugin]", "Offset=00000020", "SearchData=ABC", "ReplaceData=CAFE", "Ky\x1B=1"})).string();
  const std::string none = folder.write("plugins/None.vrx", "Offset=00000020\r\n").string();
  const auto found = RunCli({"lint", bad, good, none});
  EXPECT_EQ(found.exitCode, 1) << found.err;
  // Findings come in argument order, good.vrx adds none, and None.vrx's finding concerns the whole
  // file, so it has no line number.
  EXPECT_EQ(found.out, Lines({bad + ":3: change 0: SearchData odd length", bad + ":5: unknown key Ky\\x1B, ignored",
                              none + ": no [Plugin] section: nothing is read"}));

  // A missing file is exit 2, not a finding, and stdout stays empty.
  const auto missing = RunCli({"lint", good, (folder / "missing.vrx").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no such plugin file: " + (folder / "missing.vrx").string()), std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace vostrel
