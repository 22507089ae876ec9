/*
 * Tests ReadWholeFile, which reads a whole file either into a string or into memory handed out by
 * a caller's callback, and reports a ReadStatus. The first test runs a table of paths, limits and
 * injected read troubles through the string form and compares "Status:content" text, so one
 * expectation covers both the status and what was left in the output. Injected troubles come from
 * a test::TroubledReads object that lives only for the duration of one read. The second test
 * checks the callback form: memory is asked for once, at the file's size, is never asked for when
 * the file is refused early, and a null answer gives NoMemory with size 0.
 */
#include "platform/file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/large_pages.h"
#include "tests/support/firmware.h"
#include "tests/support/posix_only.h"
#include "tests/support/temp_folder.h"
#include "tests/support/troubled_reads.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// The switch has no default, so the trailing "?" is what an enumerator outside the listed ones
// would print.
std::string Name(ReadStatus status) {
  switch (status) {
    case ReadStatus::Read: return "Read";
    case ReadStatus::NotFound: return "NotFound";
    case ReadStatus::Folder: return "Folder";
    case ReadStatus::NotRegularFile: return "NotRegularFile";
    case ReadStatus::CannotRead: return "CannotRead";
    case ReadStatus::TooLarge: return "TooLarge";
    case ReadStatus::NoMemory: return "NoMemory";
    case ReadStatus::IoError: return "IoError";
  }
  return "?";
}

TEST(ReadWholeFile, SaysWhatHappenedAndKeepsOnlyAFileReadWhole) {
  test::TempFolder folder;
  const std::string bytes = test::FirmwareBytes(1000);
  const auto data = folder.write("data.bin", bytes);
  const auto empty = folder.write("empty.bin", "");
  const auto subfolder = folder.makeFolder("sub");
#ifdef _WIN32
  // Names outside the local code page, and the paths as Windows writes them.
  const auto cyrillic = folder.write(fs::path(u8"Прошивка.bin"), bytes);
  const fs::path backslashes = fs::path(data).make_preferred();
  const fs::path forwardSlashes = data.generic_string();
#else
  ASSERT_TRUE(test::SetMode(folder.path(), 0755));  // an ordinary user may look inside
  const auto locked = folder.write("locked.bin", bytes);
  // Mode 0 keeps everyone but root from reading, which is why its case runs through
  // AsOrdinaryUser.
  ASSERT_TRUE(test::SetMode(locked, 0));
  const auto fifo = folder / "pipe";
  ASSERT_TRUE(test::MakeFifo(fifo));
  // The link target is relative to the link's own folder, so "link" resolves to data.bin;
  // "dangling" names a file that is never made and must read as NotFound.
  fs::create_symlink("data.bin", folder / "link");
  fs::create_symlink("gone.bin", folder / "dangling");
#endif

  struct Case {
    std::string name;
    fs::path path;
    ReadStatus status;
    std::string content;
    // The limit cases bracket the 1000-byte file: a limit of 1000 still reads it, and 999 gives
    // TooLarge.
    std::uint64_t limit = kNoSizeLimit;
    std::optional<test::ReadTrouble> trouble = std::nullopt;
    // Bytes read before the injected trouble starts; with EndsAfter and 600, the read ends early
    // and the expected content is the first 600 bytes, still with Read.
    std::size_t troubleAfter = 0;
    bool asOrdinaryUser = false;
  };
  const Case cases[] = {
      {"regular file", data, ReadStatus::Read, bytes},
      {"empty file", empty, ReadStatus::Read, ""},
      {"missing file", folder / "missing.bin", ReadStatus::NotFound, ""},
      {"below a file", data / "x", ReadStatus::NotFound, ""},
      {"folder", subfolder, ReadStatus::Folder, ""},
#ifdef _WIN32
      {"Cyrillic name", cyrillic, ReadStatus::Read, bytes},
      {"drive letter and backslashes", backslashes, ReadStatus::Read, bytes},
      {"drive letter and forward slashes", forwardSlashes, ReadStatus::Read, bytes},
      {"device NUL", "NUL", ReadStatus::NotRegularFile, ""},
      {"device NUL in a folder", folder / "NUL", ReadStatus::NotRegularFile, ""},
#else
      {"link to a regular file", folder / "link", ReadStatus::Read, bytes},
      {"dangling link", folder / "dangling", ReadStatus::NotFound, ""},
      {"named pipe without a writer", fifo, ReadStatus::NotRegularFile, ""},
      {"character device", "/dev/null", ReadStatus::NotRegularFile, ""},
      {"file the user may not read", locked, ReadStatus::CannotRead, "", kNoSizeLimit, std::nullopt, 0, true},
#endif
      {"exactly at the limit", data, ReadStatus::Read, bytes, 1000},
      {"over the limit", data, ReadStatus::TooLarge, "", 999},
      {"read fails part way", data, ReadStatus::IoError, "", kNoSizeLimit, test::ReadTrouble::FailsAfter, 600},
      {"read fails at once", data, ReadStatus::IoError, "", kNoSizeLimit, test::ReadTrouble::FailsAfter, 0},
      {"file shrinks while read", data, ReadStatus::Read, bytes.substr(0, 600), kNoSizeLimit,
       test::ReadTrouble::EndsAfter, 600},
#ifndef _WIN32
      {"reads interrupted by signals", data, ReadStatus::Read, bytes, kNoSizeLimit, test::ReadTrouble::Interrupted},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = [&c] {
      std::optional<test::TroubledReads> trouble;
      // Made inside the lambda so the trouble is in force wherever read() runs, including as
      // another user, and ends when read() returns.
      if (c.trouble) trouble.emplace(*c.trouble, c.troubleAfter);
      // Starting from "old" shows that every outcome replaces the output: the expected content for
      // each refusal and failure is empty, not "old".
      std::string out = "old";
      const ReadStatus status = ReadWholeFile(c.path, out, c.limit);
      return Name(status) + ":" + out;
    };
#ifdef _WIN32
    const std::string got = read();
#else
    bool waited = false;
    std::string got;
    if (c.asOrdinaryUser) {
      got = test::AsOrdinaryUser(read);
    } else {
      // A pipe must never be waited on: should the read hang, a writer rescues it.
      waited = test::WaitedOnFifo(fifo, [&] { got = read(); });
    }
    // Only WaitedOnFifo sets this; the ordinary-user case leaves it false.
    EXPECT_FALSE(waited) << "the read waited for a writer";
#endif
    EXPECT_EQ(got, Name(c.status) + ":" + c.content);
  }
}

TEST(ReadWholeFile, FillsTheCallersOwnMemoryOnce) {
  test::TempFolder folder;
  const std::string bytes = test::FirmwareBytes(3000);
  const auto data = folder.write("data.bin", bytes);

  // The buffer is asked for once, with the file's size, and filled in place.
  std::string memory;
  std::vector<std::size_t> asked;
  // Records each size asked for and returns storage of exactly that size, so the comparison below
  // shows the file was written there in place.
  const ReadBuffer buffer = [&](std::size_t size) -> void* {
    asked.push_back(size);
    memory.assign(size, '\0');
    return memory.data();
  };
  ReadResult result = ReadWholeFile(data, kNoSizeLimit, buffer);
  EXPECT_EQ(result.status, ReadStatus::Read);
  EXPECT_EQ(result.size, bytes.size());
  EXPECT_EQ(asked, std::vector<std::size_t>{bytes.size()});
  EXPECT_EQ(memory, bytes);

  // Nothing is asked for a file that is refused before it is read.
  asked.clear();
  // The limit of 10 is below the 3000-byte size, so the refusal comes before any memory is asked
  // for.
  EXPECT_EQ(ReadWholeFile(data, 10, buffer).status, ReadStatus::TooLarge);
  EXPECT_EQ(ReadWholeFile(folder.path(), kNoSizeLimit, buffer).status, ReadStatus::Folder);
  EXPECT_TRUE(asked.empty());

  // No memory: the file is not read.
  result = ReadWholeFile(data, kNoSizeLimit, [](std::size_t) -> void* { return nullptr; });
  EXPECT_EQ(result.status, ReadStatus::NoMemory);
  EXPECT_EQ(result.size, 0u);

  // A string in large pages takes a big file the same way.
  const std::string big = test::FirmwareBytes(kLargePagesFrom + 12345);
  // A file larger than kLargePagesFrom exercises the large-page string, and "old" shows it is
  // replaced rather than appended to.
  LargeString large = "old";
  EXPECT_EQ(ReadWholeFile(folder.write("big.bin", big), large), ReadStatus::Read);
  EXPECT_TRUE(large == LargeString(big.begin(), big.end()));
}

}  // namespace
}  // namespace vostrel
