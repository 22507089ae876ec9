// A file kept open and read in pieces (SourceFile), copied into a save
// (AtomicFile::copy, inside the system or through a buffer) with bytes written
// over the copy (AtomicFile::writeAt).

#include "platform/source_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/atomic_file.h"
#ifndef _WIN32
#include "tests/support/fifo.h"
#endif
#include "tests/support/firmware.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// ReadWholeFile is the reference. For each case, open must give the same status, leave the file
// open only when that status is Read, and report the same size. The limits 999 and 1000 sit just
// below and at the 1000-byte size.
TEST(SourceFile, OpensWhatTheWholeFileReaderWouldRead) {
  test::TempFolder folder;
  const std::string bytes = test::FirmwareBytes(1000);
  const auto data = folder.write("data.bin", bytes);
#ifdef _WIN32
  const fs::path special = "NUL";
#else
  // A fifo with no writer would keep a reader that opened it blocked, so this case finishes only
  // if open does not wait on it.
  const auto special = folder / "pipe";
  ASSERT_TRUE(test::MakeFifo(special));
#endif
  struct Case {
    std::string name;
    fs::path path;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {"regular file", data, kNoSizeLimit},     {"empty file", folder.write("empty.bin", ""), kNoSizeLimit},
      {"missing file", folder / "missing", kNoSizeLimit}, {"folder", folder.path(), kNoSizeLimit},
      {"pipe or device", special, kNoSizeLimit},       {"over the limit", data, 999},
      {"at the limit", data, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole;
    const ReadStatus expected = ReadWholeFile(c.path, whole, c.limit);
    SourceFile file;
    const ReadResult opened = file.open(c.path, c.limit);
    EXPECT_EQ(opened.status, expected);
    // Only a Read status may leave the file open: missing files, folders, pipes and files over the
    // limit must not.
    EXPECT_EQ(file.isOpen(), expected == ReadStatus::Read);
    if (expected == ReadStatus::Read) {
      EXPECT_EQ(opened.size, whole.size());
      EXPECT_EQ(file.size(), whole.size());
    }
  }
}

TEST(SourceFile, ReadsPiecesUpToItsEnd) {
  test::TempFolder folder;
  const std::string bytes = test::FirmwareBytes(10000);
  SourceFile file;
  ASSERT_EQ(file.open(folder.write("data.bin", bytes), kNoSizeLimit).status, ReadStatus::Read);
  struct Case {
    std::uint64_t offset;
    std::size_t count;
    std::size_t expected;
  };
  // Each case is an offset, a count asked for and a count expected from the 10000 bytes. 4090 with
  // 12 crosses offset 4096, and 9990 with 100 gives only the last 10 bytes. An offset at or past
  // the end gives 0 bytes.
  for (const Case& c : {Case{0, 16, 16}, Case{4090, 12, 12}, Case{9990, 100, 10}, Case{10000, 5, 0}, Case{20000, 5, 0}}) {
    SCOPED_TRACE(c.offset);
    std::string out(c.count, '\0');
    ASSERT_EQ(file.readAt(c.offset, out.data(), c.count), c.expected);
    // When the offset is past the end, expected is 0, and using position 0 keeps substr from
    // throwing on a position beyond the size.
    EXPECT_EQ(out.substr(0, c.expected), bytes.substr(c.offset < bytes.size() ? c.offset : 0, c.expected));
  }
  // Reads past the end give 0 bytes but must not set the error flag.
  EXPECT_FALSE(file.error());

  // Closed, it keeps its size and gives nothing more.
  file.close();
  char byte = 0;
  EXPECT_EQ(file.readAt(0, &byte, 1), 0u);
  EXPECT_EQ(file.size(), bytes.size());
  // A closed file reports false, as a file never opened does.
  EXPECT_FALSE(file.unchanged());
}

TEST(SourceFile, TellsWhetherTheFileChangedSinceItWasOpened) {
  test::TempFolder folder;
  const std::string bytes = test::FirmwareBytes(5000);
  const fs::path path = folder / "data.bin";
  // Moves the modification time 3 seconds on, so a rewrite with the same bytes and size still
  // differs.
  const auto later = [&path] { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(3)); };
  struct Case {
    std::string name;
    std::function<void()> change;
    bool unchanged;
  };
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"read by someone else", [&path] { (void)test::ReadFile(path); }, true},
      {"bytes appended", [&] { test::WriteFile(path, bytes + "x"); }, false},
      {"shortened", [&path] { fs::resize_file(path, 10); }, false},
      {"rewritten with its times put later", [&] { test::WriteFile(path, bytes); later(); }, false},
#ifndef _WIN32
      // Windows puts no file in the place of one that is open, and one deleted
      // while open keeps its name until it is closed (Wine does not even call
      // the delete pending): its bytes, all read through the open file, are
      // whole.
      {"another file in its place", [&] {
         test::WriteFile(folder / "other.bin", bytes);
         fs::rename(folder / "other.bin", path);
       }, false},
      {"removed", [&path] { fs::remove(path); }, false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites the 5000 bytes and opens afresh, because the case before may have
    // shortened, replaced or removed the file.
    test::WriteFile(path, bytes);
    SourceFile file;
    ASSERT_EQ(file.open(path, kNoSizeLimit).status, ReadStatus::Read);
    c.change();
    EXPECT_EQ(file.unchanged(), c.unchanged);
  }
  // A SourceFile that was never opened reports false, not unchanged.
  EXPECT_FALSE(SourceFile().unchanged());
}

TEST(AtomicFileCopy, CopiesTheSourceAndWritesOverTheCopy) {
  test::TempFolder folder;
  const std::string bytes = test::FirmwareBytes(3 * 1024 * 1024 + 5);
  SourceFile source;
  ASSERT_EQ(source.open(folder.write("source.bin", bytes), kNoSizeLimit).status, ReadStatus::Read);
  struct Case {
    std::string name;
    std::uint64_t offset, count;
    bool insideSystem;
  };
  const Case cases[] = {
      {"whole, inside the system", 0, bytes.size(), true},
      {"whole, through a buffer", 0, bytes.size(), false},
      {"the start only", 0, 5000, true},
      {"a middle piece", 70000, 1024 * 1024 + 3, true},
      {"a middle piece, through a buffer", 70000, 1024 * 1024 + 3, false},
      {"more than there is", 0, bytes.size() + 100, true},
      {"more than there is, through a buffer", 10, bytes.size() + 100, false},
      {"nothing", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Chooses the copy path for this case. It is put back to true after commit, so the read-back
    // and later cases run with it true.
    detail::g_copyInsideSystem = c.insideSystem;
    const fs::path target = folder / "out.bin";
    AtomicFile file;
    ASSERT_EQ(file.open(target), "");
    ASSERT_EQ(file.copy(source, c.offset, c.count), "");
    // The copy lands at its source offset, so the expected bytes start with offset zeros. substr
    // clips a count past the end, so copying "more than there is" from 10 expects 10 zeros and
    // then the rest of the source.
    std::string expected(static_cast<std::size_t>(c.offset), '\0');
    expected += bytes.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.count));
    // Over the copy, across its end, and past it with a gap of zeros.
    const std::string piece = "written";
    // The list is evaluated once, before any write, from the size after the copy. For the
    // 5000-byte start, writes go to 10, 4997 (extending to 5004) and 5020, which leaves 16 zeros.
    // For "nothing", the size is 0, so the middle offset is 0 rather than wrapping below zero.
    for (std::uint64_t at : {std::uint64_t{10}, expected.size() > 3 ? expected.size() - 3 : 0,
                             expected.size() + 20}) {
      ASSERT_EQ(file.writeAt(at, piece.data(), piece.size()), "");
      // A write ending past the current end grows the expected bytes with zeros, matching the gap
      // the file gets.
      if (expected.size() < at + piece.size()) expected.resize(at + piece.size(), '\0');
      expected.replace(at, piece.size(), piece);
    }
    ASSERT_EQ(file.commit(), "");
    detail::g_copyInsideSystem = true;
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both strings of several
    // mebibytes.
    EXPECT_TRUE(test::ReadFile(target) == expected);
  }
  // An AtomicFile that was never opened refuses both copy and writeAt with the same message.
  AtomicFile closed;
  EXPECT_EQ(closed.copy(source, 0, 10), "the file is not open");
  EXPECT_EQ(closed.writeAt(0, "x", 1), "the file is not open");
}

}  // namespace
}  // namespace vostrel
