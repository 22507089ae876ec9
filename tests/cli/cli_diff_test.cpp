// vostrel-cli diff run as a program on generated pairs of images; what it
// writes is judged by the program's own patch, check, patch --reverse and lint.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/plugin_file.h"
#include "tests/support/firmware.h"
#include "tests/support/process.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// Puts the program's path in front so that `args` can begin with the subcommand, then runs the
// program to its end and returns its exit code, standard output and standard error.
test::ProcessResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), VOSTREL_CLI_PATH);
  return test::RunProcess(args);
}

// Writes over `runs` runs of bytes with random values and returns the changed copy. The runs can
// overlap, and a random byte can equal the old one, so fewer bytes may differ than the runs cover.
// `bytes` must be longer than `longest`.
std::string Randomised(std::string bytes, std::mt19937& random, int runs, std::size_t longest) {
  for (int run = 0; run < runs; ++run) {
    // Each run is 1 to `longest` bytes long. For example, with `longest` 40 a run is 1 to 40
    // bytes.
    const std::size_t length = 1 + random() % longest;
    // `at` is below `size - length`, so `at + length` is at most `size - 1` and the last byte is
    // never written. The "runs at both ends" pair flips byte 0 and the last byte itself for this
    // reason.
    const std::size_t at = random() % (bytes.size() - length);
    for (std::size_t i = at; i < at + length; ++i) bytes[i] = static_cast<char>(random());
  }
  return bytes;
}

// Inverts every bit of one byte, so that byte always differs from its old value, unlike a random
// one.
std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(~bytes[at]);
  return bytes;
}

// One generated case: the image given to diff as ORIGINAL, the one given as PATCHED, and the
// verdict that check must print for ORIGINAL.
struct Pair {
  const char* name;
  std::string original;
  std::string patched;
  const char* originalVerdict = "applies";
};

// The fixed seed gives the same pairs on every run. The Randomised calls share one generator, so
// their order in the list below decides each pair's bytes.
std::vector<Pair> GeneratedPairs() {
  std::mt19937 random(7);
  const std::string image = test::FirmwareBytes(0x10000);
  std::string endsInZeros = image;
  // The image now ends in AB 00 00.
  endsInZeros.replace(endsInZeros.size() - 3, 3, std::string("\xAB\0\0", 3));
  std::string zerosChanged = endsInZeros;
  // The last three bytes become CD 00 11. The change reaches the end and holds a 00 byte of
  // ORIGINAL inside it.
  zerosChanged.replace(zerosChanged.size() - 3, 3, std::string("\xCD\0\x11", 3));
  return {
      {"random runs", image, Randomised(image, random, 300, 40)},
      {"runs at both ends", image, Flipped(Flipped(Randomised(image, random, 20, 8), 0), image.size() - 1)},
      {"one byte", image, Flipped(image, 0x1234)},
      {"runs longer than a change", image, Randomised(image, random, 5, 5000)},
      {"growth", image, Randomised(image, random, 50, 16) + Randomised(std::string(700, '\x42'), random, 9, 9)},
      {"growth after a run at the end", image, Flipped(image, image.size() - 2) + "\x01"},
      // ORIGINAL ends in 00 bytes that a change reaching the end holds:
      // --reverse must not cut them.
      {"ORIGINAL ends in 00 bytes", endsInZeros, zerosChanged},
      {"00 bytes before growth", endsInZeros, Flipped(endsInZeros, endsInZeros.size() - 3) + "\xCC"},
      // Nothing but 00 appended: the plugin writes what ORIGINAL reads past
      // its end already, which check calls applied.
      {"00 bytes appended", image, image + std::string(5, '\0'), "applied"},
  };
}

// For each pair it writes a plugin with diff, both to a file and to standard output. It then
// patches ORIGINAL, checks both images, reverses on PATCHED and lints the plugin. Each step is
// judged against the pair's own bytes.
TEST(CliDiff, PluginsOfGeneratedPairsPatchCheckAndReverse) {
  for (const Pair& pair : GeneratedPairs()) {
    SCOPED_TRACE(pair.name);
    test::TempFolder folder;
    const std::string a = folder.write("a.bin", pair.original).string();
    const std::string b = folder.write("b.bin", pair.patched).string();
    const std::string plugin = (folder / "p.vrx").string();
    const std::string out = (folder / "out.bin").string();
    const std::string back = (folder / "back.bin").string();

    // The author is given as a UTF-8 argument with four letters.
    const auto written = Cli({"diff", a, b, "-o", plugin, "--author", "Тест"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.err, "");
    const PluginFile read(plugin);
    // A count of changes below 1 is taken as one change, and the message uses "change" for one and
    // "changes" for more.
    const std::int32_t changes = std::max(read.Multi(), 1);
    EXPECT_EQ(written.out, std::to_string(changes) + (changes == 1 ? " change" : " changes") + " written to " +
                               plugin + "\n");
    // The stored Author is not the UTF-8 of the argument but four single bytes, one for each
    // letter.
    EXPECT_EQ(read.value("Author"), "\xD2\xE5\xF1\xF2");
    // The same plugin on standard output.
    const auto printed = Cli({"diff", "--author", "Тест", a, b});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    // With the options in a different order and no -o, standard output must equal the saved file
    // byte for byte.
    EXPECT_TRUE(printed.out == test::ReadFile(plugin));

    const auto patch = Cli({"patch", a, plugin, "-o", out});
    EXPECT_EQ(patch.exitCode, 0) << patch.out << patch.err;
    // Patching must give PATCHED exactly, including bytes added past ORIGINAL's end.
    EXPECT_TRUE(test::ReadFile(out) == pair.patched);

    const auto onOriginal = Cli({"check", a, plugin});
    EXPECT_EQ(onOriginal.out, plugin + ": " + pair.originalVerdict + "\n") << onOriginal.err;
    const auto onPatched = Cli({"check", b, plugin});
    EXPECT_EQ(onPatched.out, plugin + ": applied\n") << onPatched.err;

    const auto reverse = Cli({"patch", "--reverse", b, plugin, "-o", back});
    EXPECT_EQ(reverse.exitCode, 0) << reverse.out << reverse.err;
    // ORIGINAL again, byte for byte.
    const std::string reversed = test::ReadFile(back);
    // The size is checked on its own so that a reversal that keeps appended bytes, or cuts
    // trailing 00 bytes, shows as a length mismatch.
    EXPECT_EQ(reversed.size(), pair.original.size());
    EXPECT_TRUE(reversed == pair.original);

    const auto lint = Cli({"lint", plugin});
    EXPECT_EQ(lint.exitCode, 0) << lint.out;
    // A plugin that lints without findings prints nothing and exits 0.
    EXPECT_EQ(lint.out, "");
  }
}

// 100,000 changes: our own reader, lint and check take the plugin.
TEST(CliDiff, AHundredThousandChangesAreReadBack) {
  test::TempFolder folder;
  const std::string image = test::FirmwareBytes(1000000);
  std::string patched = image;
  // Flipping bytes 5, 15, … 999995 gives (999995 − 5) / 10 + 1 = 100000 changed bytes. Nine
  // unchanged bytes lie between each pair, and the expected count says none were merged.
  for (std::size_t at = 5; at < patched.size(); at += 10) patched[at] = static_cast<char>(~patched[at]);
  const std::string a = folder.write("a.bin", image).string();
  const std::string b = folder.write("b.bin", patched).string();
  const std::string plugin = (folder / "p.vrx").string();
  const std::string out = (folder / "out.bin").string();

  const auto written = Cli({"diff", a, b, "-o", plugin});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(written.out, "100000 changes written to " + plugin + "\n");
  EXPECT_EQ(PluginFile(plugin).Multi(), 100000);
  const auto lint = Cli({"lint", plugin});
  EXPECT_EQ(lint.exitCode, 0) << lint.out;
  EXPECT_EQ(Cli({"check", a, plugin}).out, plugin + ": applies\n");
  EXPECT_EQ(Cli({"patch", a, plugin, "-o", out}).exitCode, 0);
  EXPECT_TRUE(test::ReadFile(out) == patched);
}

// What cannot become a plugin is said on stderr, and nothing is written: not
// on standard output, not at -o (a file there stays as it was).
TEST(CliDiff, RefusalsWriteNothing) {
  test::TempFolder folder;
  const std::string image = test::FirmwareBytes(0x1000);
  const std::string a = folder.write("a.bin", image).string();
  const std::string same = folder.write("same.bin", image).string();
  // One byte short: 4095 bytes against 4096.
  const std::string shorter = folder.write("shorter.bin", image.substr(0, 0xFFF)).string();
  // 1023 extra bytes, one more than the 1022 that the message allows.
  const std::string tooLong = folder.write("long.bin", image + std::string(1023, '\x11')).string();
  const std::string empty = folder.write("empty.bin", "").string();
  const std::string big = (folder / "big.bin").string();
  const std::string big2 = (folder / "big2.bin").string();
  // A sparse file of 2^32 bytes reaches 4 GiB without filling the disk.
  ASSERT_TRUE(test::MakeSparseFile(big, std::uint64_t{1} << 32));
  ASSERT_TRUE(test::MakeSparseFile(big2, std::uint64_t{1} << 32));
  // An output that already exists with the content "old" lets the test see that a refused -o
  // leaves it untouched.
  const std::string plugin = folder.write("out/p.vrx", "old").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // In the "two lines" case the files are a refused shorter pair, yet the expected message is
  // about --description. The option is therefore judged before the files are read.
  const Case cases[] = {
      {"identical", {a, same}, 1, a + " and " + same + " are the same: no plugin written"},
      {"shorter", {a, shorter}, 2,
       shorter + " is shorter than " + a + " (4095 bytes, not 4096): a plugin cannot shorten an image"},
      {"4 GiB sparse pair", {big, big2}, 2, big + " is 4 GiB or larger: no patch run loads an image that large"},
      {"4 GiB PATCHED", {a, big2}, 2, big2 + " is 4 GiB or larger: no patch run loads an image that large"},
      {"grows too far", {a, tooLong}, 2,
       tooLong + " is 1023 bytes longer than " + a +
           ": a plugin grows an image by 1022 bytes at most (its last change starts inside the image)"},
      {"ORIGINAL empty", {empty, a}, 2, empty + " is empty: a plugin's changes start inside the image"},
      {"no ORIGINAL", {(folder / "none.bin").string(), a}, 2,
       "cannot read " + (folder / "none.bin").string() + ": No such file or directory"},
      {"PATCHED a folder", {a, folder.path().string()}, 2, "cannot read " + folder.path().string() + ": a folder"},
      {"two lines", {a, shorter, "--description", "a\nb"}, 2, "--author and --description must be one line each"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice: first printing to standard output, then again with -o added to the
    // same arguments.
    std::vector<std::string> toFile = c.args;
    toFile.insert(toFile.begin(), "diff");
    const auto printed = Cli(toFile);
    toFile.insert(toFile.end(), {"-o", plugin});
    const auto saved = Cli(toFile);
    for (const auto* result : {&printed, &saved}) {
      EXPECT_EQ(result->exitCode, c.exitCode);
      EXPECT_EQ(result->err, "vostrel-cli: " + c.err + "\n");
      EXPECT_EQ(result->out, "");
    }
    EXPECT_EQ(test::ReadFile(plugin), "old");
    // The out folder must still hold only p.vrx, so no temporary file is left beside it.
    EXPECT_EQ(test::Entries(folder / "out"), std::set<std::string>{"p.vrx"});
  }
}

// Each malformed command line must exit 2, print nothing on standard output, and give its message
// followed by the usage text on standard error.
TEST(CliDiff, BadCommandLinesAreUsageErrors) {
  test::TempFolder folder;
  const std::string a = folder.write("a.bin", test::FirmwareBytes(0x100)).string();
  const std::string b = folder.write("b.bin", test::FirmwareBytes(0x101)).string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"diff", a}, "diff needs an original and a patched firmware file"},
      {{"diff", a, b, b}, "diff needs an original and a patched firmware file"},
      {{"diff", a, b, "--gap", "x"}, "--gap needs a number of bytes, not x"},
      {{"diff", a, b, "--gap", "-1"}, "--gap needs a number of bytes, not -1"},
      {{"diff", a, b, "--gap", "99999999999999999999"}, "--gap needs a number of bytes, not 99999999999999999999"},
      {{"diff", a, b, "--gap"}, "--gap needs a number of bytes"},
      {{"diff", a, b, "-o", ""}, "-o needs a file name"},
      {{"diff", a, b, "--bogus"}, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto result = Cli(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    // `rfind(s, 0) == 0` tests that standard error begins with `s`.
    EXPECT_EQ(result.err.rfind("vostrel-cli: " + c.message + "\nUsage:\n", 0), 0u) << result.err;
  }
  const auto help = Cli({"diff", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: vostrel-cli diff ORIGINAL PATCHED", 0), 0u) << help.out;
  // The top-level help must list the diff form on one of its indented lines.
  EXPECT_NE(Cli({"--help"}).out.find("\n  vostrel-cli diff ORIGINAL PATCHED"), std::string::npos);
}

}  // namespace
}  // namespace vostrel
