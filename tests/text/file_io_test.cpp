/*
 * Tests reading and atomic writing of files in a temporary folder. ReadWholeFile must give every
 * byte of a regular file; on a missing path, a folder or a named pipe it returns false and leaves
 * its output empty. WriteFileAtomically returns an empty string on success and a non-empty reason
 * on failure. The tests check the target's bytes and mode, and they count the folder's entries to
 * show that no temporary file is left behind.
 */
#include "text/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/fifo.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReadsEveryByteOfARegularFileOnly) {
  test::TempFolder folder;
  const std::string bytes = test::Bytes({0x00, 0x0D, 0x0A, 0xFF, 0x00, 0x1A});
  const auto file = folder.write("data.bin", bytes);
  const auto empty = folder.write("empty.bin", "");

  // The output is seeded with "old" so each call is seen to replace the text rather than append to
  // it.
  std::string out = "old";
  ASSERT_TRUE(ReadWholeFile(file, out));
  EXPECT_EQ(out, bytes);
  ASSERT_TRUE(ReadWholeFile(empty, out));
  EXPECT_EQ(out, "");

  out = "old";
  EXPECT_FALSE(ReadWholeFile(folder / "missing.bin", out));
  EXPECT_EQ(out, "");
  out = "old";
  // A folder is not a regular file, so it fails just as a missing path does.
  EXPECT_FALSE(ReadWholeFile(folder.path(), out));
  EXPECT_EQ(out, "");
}

TEST(ReadWholeFile, RefusesANamedPipeWithoutWaitingForAWriter) {
  test::TempFolder folder;
  const auto fifo = folder / "pipe.vrx";
  ASSERT_TRUE(test::MakeFifo(fifo));
  std::string out = "old";
  bool read = true;
  // WaitedOnFifo is true if the call sat waiting on the pipe. Opening a FIFO for reading with no
  // writer blocks, so ReadWholeFile must refuse the pipe without that wait.
  EXPECT_FALSE(test::WaitedOnFifo(fifo, [&] { read = ReadWholeFile(fifo, out); }));
  EXPECT_FALSE(read);
  EXPECT_EQ(out, "");
}

TEST(WriteFileAtomically, ReplacesTheWholeTargetAndLeavesNoTemporaryFile) {
  test::TempFolder folder;
  const auto target = folder.write("out.bin", std::string(100, 'x'));
  ::chmod(target.c_str(), 0640);

  const std::string bytes = test::Bytes({0x01, 0x00, 0x02});
  EXPECT_EQ(WriteFileAtomically(target, bytes.data(), bytes.size()), "");
  EXPECT_EQ(test::ReadFile(target), bytes);
  // The target was 0640 before the write, and the replaced file keeps owner read/write and group
  // read.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const auto fresh = folder / "new.bin";
  EXPECT_EQ(WriteFileAtomically(fresh, bytes.data(), 0), "");
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(fs::file_size(fresh), 0u);

  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    SCOPED_TRACE(entry.path().string());
    ++files;
  }
  // Only out.bin and new.bin may remain. A temporary file left by either write would raise the
  // count.
  EXPECT_EQ(files, 2);
}

TEST(WriteFileAtomically, FailureIsReportedAndTouchesNothing) {
  test::TempFolder folder;
  const std::string bytes = "abc";
  const auto subfolder = folder.makeFolder("taken");

  // Writing over a folder fails and leaves the folder in place.
  EXPECT_NE(WriteFileAtomically(subfolder, bytes.data(), bytes.size()), "");
  EXPECT_TRUE(fs::is_directory(subfolder));

  // Missing parent folders are not created.
  EXPECT_NE(WriteFileAtomically(folder / "no" / "such" / "folder.bin", bytes.data(), bytes.size()), "");
  EXPECT_FALSE(fs::exists(folder / "no"));

  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    SCOPED_TRACE(entry.path().string());
    ++entries;
  }
  // Only the folder "taken" is left.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace vostrel
