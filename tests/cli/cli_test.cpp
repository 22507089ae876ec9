// vostrel-cli run as a program on files written by the tests.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/fifo.h"
#endif
#include "tests/support/firmware.h"
#ifdef _WIN32
#include "tests/support/held_file.h"
#endif
#ifdef VOSTREL_WITH_UPDATE
#include "tests/support/http_server.h"
#endif
#include "tests/support/process.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"
#ifdef _WIN32
#include "platform/utf8_path.h"
#endif

namespace vostrel {
namespace {

namespace fs = std::filesystem;

test::ProcessResult RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), VOSTREL_CLI_PATH);
  return test::RunProcess(args);
}

std::string Lines(std::initializer_list<std::string_view> lines) { return test::JoinLines(lines, "\n"); }

class CliPatch : public testing::Test {
 protected:
  void SetUp() override {
    firmware = test::FirmwareBytes(0x1000, 0x1D);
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
    out = (folder / "out.bin").string();
  }

  std::string original(std::size_t offset, std::size_t count) const { return test::HexOf(firmware, offset, count); }
  std::string flipped(std::size_t offset) const {
    return IntToHex(HexToInt(original(offset, 2)) ^ 0xFFFF, 4);
  }

  test::TempFolder folder;
  std::string firmware;
  std::string firmwarePath, good, after, differs, out;
};

TEST_F(CliPatch, AllAppliedExitsZeroAndWritesTheOutputOnly) {
  const auto result = RunCli({"patch", firmwarePath, good, after, "-o", out});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Good",
                               "h00000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", "", "After",
                               "h00000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", ""}));
  EXPECT_EQ(result.err, "");

  std::string expected = firmware;
  expected[0x20] = '\xBE';
  expected[0x21] = '\xEF';
  EXPECT_EQ(test::ReadFile(out), expected);
  EXPECT_EQ(test::ReadFile(firmwarePath), firmware);
}

TEST_F(CliPatch, AChangeNotAppliedExitsOne) {
  const auto result = RunCli({"patch", firmwarePath, differs, good, "-o", out});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.out.find("Differs\nh00000040 ... Not Found\nPatched 0 bytes of 2 target\n\n"), std::string::npos)
      << result.out;
  // The changes that applied are still saved.
  std::string expected = firmware;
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
  const auto result = RunCli({"patch", "--found", firmwarePath, good, differs});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.out,
            Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Good",
                   "h00000020 ... Ok -> 2 bytes\t" + original(0x20, 2), "Patched 2 bytes of 2 target", "",
                   "Differs", "h00000040 ... Not Found\t" + original(0x40, 2), "Patched 0 bytes of 2 target", ""}));
  EXPECT_FALSE(fs::exists(out));
}

// A no-break space inside an Offset text is part of the text: the line keeps
// its outcome, and --found's tab comes after it.
TEST_F(CliPatch, ANoBreakSpaceInAnOffsetStaysInTheLine) {
  const auto plugin = folder.write("plugins/Nbsp.vrx", test::CrLfLines({"[Plugin]", "Offset=00000040\xA0",
                                                                        "SearchData=" + flipped(0x40),
                                                                        "ReplaceData=0000"}));
  const auto result = RunCli({"patch", "--found", firmwarePath, plugin.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Nbsp",
                               "h00000040\u00A0 ... Not Found\t" + original(0x40, 2), "Patched 0 bytes of 2 target",
                               ""}));
}

TEST_F(CliPatch, AMissingPluginIsAUsageErrorBeforeAnythingRuns) {
  const std::string missing = (folder / "plugins" / "Missing.vrx").string();
  for (const auto& plugin : {missing, (folder / "plugins").string()}) {
    SCOPED_TRACE(plugin);
    const auto result = RunCli({"patch", firmwarePath, good, plugin, "-o", out});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no such plugin file: " + plugin), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(CliPatch, AFirmwareThatCannotBeLoadedExitsTwo) {
  const auto hugePath = folder / "huge.bin";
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    const auto result = RunCli({"patch", c.firmware, good, "-o", out});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Good"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(CliPatch, AnUnknownCidWarnsAndStillPatches) {
  const auto unknown = folder.write("unknown.bin", test::FirmwareBytes(0x1000, 0x2A)).string();
  const auto result = RunCli({"patch", unknown, good});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("Bad description"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.rfind("CID файла не распознан\nРазмер файла: 00001000\n\nGood\n", 0), 0u) << result.out;
}

TEST_F(CliPatch, AnOutputThatCannotBeWrittenExitsTwoAndChangesNothing) {
#ifndef _WIN32
  const auto fifo = folder / "pipe.bin";
  ASSERT_TRUE(test::MakeFifo(fifo));
#endif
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
  const auto before = test::Entries(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunCli({"patch", firmwarePath, good, "-o", c.output.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("not saved to " + c.output.string() + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
  EXPECT_EQ(test::Entries(folder.path()), before);
  EXPECT_TRUE(test::Entries(subfolder).empty());
#ifndef _WIN32
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
#endif
}

#ifndef _WIN32  // links on Windows need a privilege that the tests do not have
TEST_F(CliPatch, AnOutputThroughALinkReplacesTheLinkedFile) {
  const auto real = folder.write(std::string(250, 'r'), "old");  // a long name saves too
  fs::create_symlink(real.filename(), folder / "link.bin");
  const auto result = RunCli({"patch", firmwarePath, good, "-o", (folder / "link.bin").string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::string expected = firmware;
  expected[0x20] = '\xCA';
  expected[0x21] = '\xFE';
  EXPECT_TRUE(test::ReadFile(real) == expected);
  EXPECT_TRUE(fs::is_symlink(folder / "link.bin"));
  EXPECT_EQ(test::Entries(folder.path()), (std::set<std::string>{"fw.bin", "plugins", "link.bin", real.filename().string()}));
}
#endif

#ifdef _WIN32
// Names outside the local code page reach the program whole (its command line
// is read as UTF-16) and come back as UTF-8 in its lines.
TEST_F(CliPatch, CyrillicNamesOnWindows) {
  const fs::path cyrillic = folder.makeFolder(fs::path(u8"Прошивки"));
  const fs::path firmwareFile = test::WriteFile(cyrillic / fs::path(u8"прошивка.bin"), firmware);
  const fs::path plugin = cyrillic / fs::path(u8"Громче.vrx");
  fs::copy_file(good, plugin);
  const fs::path output = cyrillic / fs::path(u8"выход.bin");

  const auto result = RunCli({"patch", Utf8FromPath(firmwareFile), Utf8FromPath(plugin), "-o", Utf8FromPath(output)});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Lines({"Файл успешно загружен", "CID 29", "Размер файла: 00001000", "", "Громче",
                               "h00000020 ... Ok -> 2 bytes", "Patched 2 bytes of 2 target", ""}));
  std::string expected = firmware;
  expected[0x20] = '\xCA';
  expected[0x21] = '\xFE';
  EXPECT_EQ(test::ReadFile(output), expected);

  test::WriteFile(folder / fs::path(u8"Плагины/Телефон/Р1/Звук.vrx"), test::CrLfLines({"[Plugin]", "info=x"}));
  const std::string root = Utf8FromPath(folder / fs::path(u8"Плагины"));
  EXPECT_EQ(RunCli({"list", "--plugins", root}).out, "Телефон\n");
  EXPECT_EQ(RunCli({"list", "--plugins", root, "Телефон"}).out, "Р1\n");
  const auto plugins = RunCli({"list", "--plugins", root, "Телефон", "Р1"});
  EXPECT_EQ(plugins.out.rfind("Звук.vrx\tx\t", 0), 0u) << plugins.out << plugins.err;
}

// Paths as Windows users write them: a drive letter, backslashes, or forward
// slashes, mixed on one command line.
TEST_F(CliPatch, DriveLettersAndEitherSlashOnWindows) {
  const std::string backslashes = fs::path(firmwarePath).make_preferred().string();
  ASSERT_EQ(backslashes.substr(1, 2), ":\\") << backslashes;
  const std::string forwardSlashes = fs::path(good).generic_string();
  const std::string mixed = folder.path().generic_string() + "\\mixed.bin";
  const auto result = RunCli({"patch", backslashes, forwardSlashes, "-o", mixed});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\nGood\nh00000020 ... Ok -> 2 bytes\n"), std::string::npos) << result.out;
  EXPECT_EQ(test::ReadFile(folder / "mixed.bin").size(), firmware.size());
}

// An output that another program holds open is not replaced: the old file and
// its folder stay as they were, and the message says why.
TEST_F(CliPatch, AnOutputOpenInAnotherProgramIsLeftAsItWas) {
  const auto target = folder.write("held.bin", "old");
  const auto before = test::Entries(folder.path());
  {
    const test::HeldFile held(target);
    const auto result = RunCli({"patch", firmwarePath, good, "-o", target.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("not saved to " + target.string() + ": it is open in another program"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_EQ(test::Entries(folder.path()), before);
  }
  const auto result = RunCli({"patch", firmwarePath, good, "-o", target.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(test::ReadFile(target).size(), firmware.size());
}
#endif

TEST_F(CliPatch, BadCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"patch"},
      {"patch", firmwarePath},
      {"patch", firmwarePath, good, "-o"},
      {"patch", firmwarePath, good, "-o", ""},
      {"patch", "--bogus", firmwarePath, good},
      {"list", "--plugins"},
      {"list", "--bogus"},
      {"list", "--plugins", folder.path().string(), "a", "b", "c"},
#ifndef VOSTREL_WITH_UPDATE
      {"update"},
      {"publish", folder.path().string(), "http://h/", (folder / "out").string()},
#endif
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = RunCli(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST(Cli, HelpExitsZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"patch", "--help"}, {"list", "-h"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = RunCli(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Usage"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST(CliList, ListsEachLevelOfThePluginTree) {
  test::TempFolder folder;
  folder.write("Plugins/K750/R1EA/b.vrx",
               test::CrLfLines({"[Plugin]", "Author=\xC8\xE2\xE0\xED", "Ported=Pavel", "Description=More",
                                "info=\xC7\xE2\xF3\xEA"}));
  folder.write("Plugins/K750/R1EA/a.vrx", test::CrLfLines({"[Plugin]", "Author=Ivan", "info=Beep"}));
  // No-break spaces (0xA0), as text copied from a word processor has them.
  folder.write("Plugins/K750/R1EA/c.vrx",
               test::CrLfLines({"[Plugin]", "Author=A\xA0" "B", "info=Louder\xA0speaker\xA0", "Description=x"}));
  folder.write("Plugins/K750/R1EA/notes.txt", "x");
  folder.makeFolder("Plugins/K750/R1AA");
  folder.makeFolder("Plugins/W800");
  const std::string root = (folder / "Plugins").string();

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

#ifdef VOSTREL_WITH_UPDATE
TEST(CliUpdate, PublishedTreeServedAndFetched) {
  test::TempFolder folder;
  folder.write("tree/K750/R1/clock.vrx", "clock");
  folder.write("tree/K750/R1/Часы.vrx", "\xD7\xE0\xF1\xFB");
  folder.write("tree/W800/R2/menu.vrx", std::string(3000, 'm'));
  const test::HttpServer server(folder.makeFolder("served"));
  const std::string base = server.url("/vostrel/plugins/");
  const std::string out = (folder / "served/vostrel/plugins").string();

  const auto published = RunCli({"publish", (folder / "tree").string(), base, out});
  EXPECT_EQ(published.exitCode, 0) << published.err;
  EXPECT_EQ(published.out, Lines({"K750/R1/clock.vrx", "K750/R1/Часы.vrx", "W800/R2/menu.vrx"}));

  const std::string plugins = folder.makeFolder("Plugins").string();
  const auto fetched = RunCli({"update", "--base-url", base, "--plugins", plugins});
  EXPECT_EQ(fetched.exitCode, 0) << fetched.err;
  EXPECT_EQ(fetched.out, published.out);
  EXPECT_EQ(fetched.err, "");
  std::filesystem::remove(folder / "Plugins/links.lst");
  EXPECT_EQ(test::FilesUnder(plugins), test::FilesUnder(folder / "tree"));

  // One plugin gone from the server: the rest is fetched, the old copy stays.
  std::filesystem::remove(folder / "served/vostrel/plugins/K750/R1/clock.vrx");
  test::WriteFile(folder / "Plugins/K750/R1/clock.vrx", "old");
  const auto partly = RunCli({"update", "--base-url", base, "--plugins", plugins});
  EXPECT_EQ(partly.exitCode, 1) << partly.err;
  EXPECT_EQ(partly.out, Lines({"K750/R1/Часы.vrx", "W800/R2/menu.vrx"}));
  EXPECT_EQ(partly.err, "vostrel-cli: " + base + "K750/R1/clock.vrx: HTTP status 404\n");
  EXPECT_EQ(test::ReadFile(folder / "Plugins/K750/R1/clock.vrx"), "old");
}

TEST(CliUpdate, NothingReachableAndBadCommandLinesExitTwo) {
  test::TempFolder folder;
  const std::string plugins = folder.makeFolder("Plugins").string();
  const test::HttpServer server(folder.makeFolder("empty"));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"update", "--base-url", server.url("/vostrel/plugins/"), "--plugins", plugins}, "links.lst: HTTP status 404"},
      {{"update", "--base-url", "ftp://127.0.0.1/x/", "--plugins", plugins}, "only http and https"},
      {{"update", "--plugins", (folder / "none").string()}, "no plugin folder"},
      {{"update", "--base-url"}, "--base-url needs a URL"},
      {{"update", "extra"}, "unknown argument extra"},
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

TEST(CliPublish, NamesTheClientWouldRefuseAreLeftOut) {
  test::TempFolder folder;
  folder.write("tree/K750/R1/ok.vrx", "ok");
  folder.write("tree/K750/R1/nul.vrx", "refused");
  const auto result = RunCli({"publish", (folder / "tree").string(), "http://h/p/", (folder / "out").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "K750/R1/ok.vrx\n");
  EXPECT_NE(result.err.find("left out K750/R1/nul.vrx: a reserved device name"), std::string::npos) << result.err;
  EXPECT_EQ(test::ReadFile(folder / "out/links.lst"), "http://h/p/K750/R1/ok.vrx\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "out/K750/R1/nul.vrx"));
}

#endif

}  // namespace
}  // namespace vostrel
