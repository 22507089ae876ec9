#include "image/firmware_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/posix_only.h"
#include "tests/support/skip.h"
#include "tests/support/firmware.h"
#include "tests/support/sparse_file.h"
#include "text/hex.h"
#include "tests/support/temp_folder.h"
#include "tests/support/troubled_reads.h"

namespace vostrel {
namespace {

// Records the load events of an image in the order they come.
struct LoadEvents {
  explicit LoadEvents(FirmwareImage& image) {
    image.CID = [this, &image](const std::string& text) {
      events.push_back("CID " + text);
      sizeDuringId = image.SizeR();
      identified = true;
    };
    image.Unknown = [this, &image](const std::string& byte) {
      events.push_back("Unknown " + byte);
      sizeDuringId = image.SizeR();
      identified = true;
    };
    image.FileSize = [this](const std::string& size) { events.push_back("FileSize " + size); };
    image.FileError = [this](std::string_view text, std::string_view caption) {
      events.push_back("FileError " + std::string(text) + " | " + std::string(caption));
    };
  }
  std::vector<std::string> events;
  bool identified = false;
  std::optional<std::uint32_t> sizeDuringId;  // SizeR while CID or Unknown was handled
};

TEST(FirmwareImage, IdentifiesTheCidByteThenReportsTheSize) {
  struct Case {
    int cid;
    std::string idEvent;
  };
  const Case cases[] = {
      {0x1D, "CID CID 29"},   {0x24, "CID CID 36"},   {0x31, "CID CID 49"}, {0x2A, "Unknown 2A"},
      {0x00, "Unknown 00"},   {0xFF, "Unknown FF"},   {0x30, "Unknown 30"}, {0x3D, "Unknown 3D"},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idEvent);
    FirmwareImage image;
    LoadEvents events(image);
    const std::string bytes = test::FirmwareBytes(40, static_cast<std::uint8_t>(c.cid));
    image.doOpen(folder.write("fw.bin", bytes));
    EXPECT_EQ(events.events, (std::vector<std::string>{c.idEvent, "FileSize 00000028"}));
    EXPECT_EQ(image.SizeR(), 40u);
    EXPECT_EQ(test::ImageBytes(image), bytes);
  }
}

TEST(FirmwareImage, FiveMillionBytesReportTheSizeInEightDigits) {
  test::TempFolder folder;
  FirmwareImage image;
  LoadEvents events(image);
  image.doOpen(folder.write("big.bin", test::FirmwareBytes(5'000'000, 0x24)));
  EXPECT_EQ(events.events, (std::vector<std::string>{"CID CID 36", "FileSize 004C4B40"}));
  EXPECT_EQ(image.SizeR(), 5'000'000u);
  EXPECT_EQ(image.size(), 5'000'000u);
}

// Reading the CID byte past the end of a short file adds no byte to it: the
// image, and what a save writes, is the file as it is.
TEST(FirmwareImage, FilesTooShortForTheCidLoadAsTheyAre) {
  test::TempFolder folder;
  for (const auto loading : {FirmwareImage::Loading::Whole, FirmwareImage::Loading::Lazy}) {
    for (std::size_t length : {0, 1, 10, 15, 16}) {
      SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
      std::string bytes(length, '\x31');
      FirmwareImage image;
      LoadEvents events(image);
      image.doOpen(folder.write("short.bin", bytes), loading);
      EXPECT_EQ(events.events, (std::vector<std::string>{"Unknown 00", "FileSize " + IntToHex(length, 8)}));
      EXPECT_TRUE(image.loaded());
      EXPECT_EQ(image.SizeR(), length);
      std::string held(image.size(), '\0');
      image.readForDisplay(0, reinterpret_cast<std::uint8_t*>(held.data()), held.size());
      EXPECT_EQ(held, bytes);
    }
  }
}

TEST(FirmwareImage, ASecondFileReplacesTheFirst) {
  test::TempFolder folder;
  FirmwareImage image;
  LoadEvents events(image);
  image.doOpen(folder.write("first.bin", test::FirmwareBytes(100, 0x1D)));
  ASSERT_EQ(image.SizeR(), 100u);
  // The first load's CID event saw no recorded size yet.
  EXPECT_TRUE(events.identified);
  EXPECT_EQ(events.sizeDuringId, std::nullopt);

  const std::string second = test::FirmwareBytes(50, 0x2A);
  events.events.clear();
  image.doOpen(folder.write("second.bin", second));
  EXPECT_EQ(events.events, (std::vector<std::string>{"Unknown 2A", "FileSize 00000032"}));
  // The identification comes before the size is recorded.
  EXPECT_EQ(events.sizeDuringId, std::optional<std::uint32_t>(100u));
  EXPECT_EQ(image.SizeR(), 50u);
  EXPECT_EQ(test::ImageBytes(image), second);
}

// A load that fails leaves an empty image whose recorded size is 0, so that a
// plugin run afterwards finds every offset outside instead of writing into it.
TEST(FirmwareImage, AFailedLoadEmptiesTheImageAndRecordsSizeZero) {
  test::TempFolder folder;
  const auto good = folder.write("good.bin", test::FirmwareBytes(64));
  const auto folderPath = folder.makeFolder("a folder");
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::string_view text;
  };
  const Case cases[] = {
      {"missing file", folder / "missing.bin", FirmwareImage::kNotFoundText},
      {"folder", folderPath, FirmwareImage::kNotFoundText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareImage image;
    LoadEvents events(image);
    image.doOpen(good);
    ASSERT_EQ(image.SizeR(), 64u);
    events.events.clear();

    image.doOpen(c.path);
    EXPECT_EQ(events.events,
              (std::vector<std::string>{"FileError " + std::string(c.text) + " | File stream Error"}));
    EXPECT_EQ(image.SizeR(), 0u);
    EXPECT_EQ(image.size(), 0u);
    EXPECT_EQ(image.position(), 0u);
  }
  EXPECT_EQ(FirmwareImage::kNotFoundText, "File name not found!");
}

TEST(FirmwareImage, AnUnreadableFileFailsLikeAMissingOne) {
  VOSTREL_SKIP_ON_WINDOWS(test::kPosixOnly);
  test::TempFolder folder;
  const auto locked = folder.write("locked.bin", test::FirmwareBytes(64));
  ASSERT_TRUE(test::SetMode(locked, 0));
  ASSERT_TRUE(test::SetMode(folder.path(), 0755));  // the file can be seen, not read

  const std::string events = test::AsOrdinaryUser([&] {
    FirmwareImage image;
    LoadEvents events(image);
    image.doOpen(locked);
    std::string seen;
    for (const std::string& event : events.events) seen += event + "\n";
    return seen + "size " + std::to_string(image.size()) + ", SizeR " + std::to_string(image.SizeR().value_or(99));
  });
  EXPECT_EQ(events, "FileError " + std::string(FirmwareImage::kUnreadableText) + " | File stream Error\nsize 0, SizeR 0");
}

// A read that fails part way never gives a shortened image; a file that
// shrinks while it is read gives what it held.
TEST(FirmwareImage, AReadThatFailsPartWayFailsToLoad) {
  test::TempFolder folder;
  const std::string bytes = test::FirmwareBytes(5000);
  const auto path = folder.write("fw.bin", bytes);
  struct Case {
    std::string name;
    test::ReadTrouble trouble;
    std::vector<std::string> events;
    std::string image;
  };
  const Case cases[] = {
      {"read fails", test::ReadTrouble::FailsAfter,
       {"FileError " + std::string(FirmwareImage::kUnreadableText) + " | File stream Error"}, ""},
      {"file ends early", test::ReadTrouble::EndsAfter, {"CID CID 49", "FileSize 00000BB8"}, bytes.substr(0, 3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareImage image;
    LoadEvents events(image);
    {
      const test::TroubledReads trouble(c.trouble, 3000);
      image.doOpen(path);
    }
    EXPECT_EQ(events.events, c.events);
    EXPECT_EQ(image.size(), c.image.size());
    EXPECT_TRUE(test::ImageBytes(image) == c.image);
    EXPECT_EQ(image.SizeR(), c.image.size());
  }
}

TEST(FirmwareImage, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  VOSTREL_SKIP_ON_WINDOWS(test::kPosixOnly);
  test::TempFolder folder;
  const auto fifo = folder / "pipe";
  ASSERT_TRUE(test::MakeFifo(fifo));
  FirmwareImage image;
  LoadEvents events(image);
  EXPECT_FALSE(test::WaitedOnFifo(fifo, [&] { image.doOpen(fifo); }));
  EXPECT_EQ(events.events, (std::vector<std::string>{"FileError " + std::string(FirmwareImage::kUnreadableText) +
                                                     " | File stream Error"}));
  EXPECT_EQ(image.SizeR(), 0u);
}

TEST(FirmwareImage, FilesOfFourGibibytesOrMoreAreRefused) {
  test::TempFolder folder;
  const auto path = folder / "huge.bin";
  ASSERT_TRUE(test::MakeSparseFile(path, std::uint64_t{1} << 32));

  FirmwareImage image;
  LoadEvents events(image);
  image.doOpen(path);
  EXPECT_EQ(events.events, (std::vector<std::string>{"FileError " + std::string(FirmwareImage::kTooLargeText) +
                                                     " | File stream Error"}));
  EXPECT_EQ(image.SizeR(), 0u);
  EXPECT_EQ(image.size(), 0u);
}

class FirmwareImageBytes : public testing::Test {
 protected:
  void SetUp() override {
    m_bytes = test::Bytes({0x00, 0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x0D}) + test::FirmwareBytes(24, 0x31);
    m_bytes.back() = '\x5E';
    image.doOpen(folder.write("fw.bin", m_bytes));
    ASSERT_EQ(image.size(), 32u);
  }

  test::TempFolder folder;
  FirmwareImage image;
  std::string m_bytes;
};

TEST_F(FirmwareImageBytes, DoConvertReadsCountBytesAsHexText) {
  struct Case {
    std::uint64_t position;
    long long count;
    std::optional<std::string> hex;
    std::size_t positionAfter;
  };
  const Case cases[] = {
      {4, 3, "0A0B0C", 7},
      {0, 1, "00", 1},
      {31, 3, "5E0000", 32},   // the last byte, then two past the end that read as 00
      {32, 2, "0000", 32},     // at the end: nothing read, the position stays
      {5, 0, std::nullopt, 5}, // 0 bytes give nothing, not empty text
      {5, -1, std::nullopt, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position) + ", count " + std::to_string(c.count));
    image.doPosition(c.position);
    EXPECT_EQ(image.doConvert(c.count), c.hex);
    EXPECT_EQ(image.HexFromFile(), c.hex);
    EXPECT_EQ(image.position(), c.positionAfter);
    EXPECT_EQ(image.size(), 32u);
  }
}

TEST_F(FirmwareImageBytes, WritingAtTheEndAppendsAndSizeRStays) {
  image.doPosition(std::uint64_t{2});
  image.writeByte(0xEE);
  EXPECT_EQ(image.position(), 3u);
  EXPECT_EQ(image.data()[2], 0xEE);
  EXPECT_EQ(image.size(), 32u);

  image.doPosition(std::uint64_t{32});
  EXPECT_EQ(image.readByte(), std::nullopt);
  EXPECT_EQ(image.position(), 32u);
  image.writeByte(0x77);
  image.writeByte(0x78);
  EXPECT_EQ(image.size(), 34u);
  EXPECT_EQ(image.data()[32], 0x77);
  EXPECT_EQ(image.data()[33], 0x78);
  EXPECT_EQ(image.SizeR(), 32u);
}

// Changes overhang the end by at most some thousand bytes: that growth stays
// in room taken at the load, so the image is never copied for it, also when
// the file fills its memory to the last page.
TEST(FirmwareImage, GrowthPastTheEndStaysInPlace) {
  test::TempFolder folder;
  for (const std::size_t size : {std::size_t{32}, std::size_t{2} << 20, (std::size_t{2} << 20) - 1}) {
    SCOPED_TRACE(size);
    FirmwareImage image;
    image.doOpen(folder.write("fw.bin", test::FirmwareBytes(size, 0x31)));
    ASSERT_EQ(image.size(), size);
    const std::uint8_t* const before = image.data();
    image.doPosition(std::uint64_t{size - 1});
    for (int i = 0; i < 1024; ++i) image.writeByte(0xA5);
    EXPECT_EQ(image.size(), size + 1023);
    EXPECT_EQ(image.data(), before);
    EXPECT_EQ(image.data()[size + 1022], 0xA5);
  }
}

TEST_F(FirmwareImageBytes, APositionPastTheEndReadsZerosAndAddsNoByte) {
  image.doPosition(std::uint64_t{40});
  EXPECT_EQ(image.position(), 40u);
  EXPECT_EQ(image.doConvert(3), "000000");
  EXPECT_EQ(image.readByte(), std::nullopt);
  EXPECT_THROW(image.writeByte(0xAA), std::logic_error) << "a write past a gap would make up the bytes between";
  EXPECT_EQ(image.size(), 32u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), image.size()), m_bytes);
}

// What writes and cuts change after keepUndo goes back with undoWrites, also
// bytes written again and growth past the end; the position too.
TEST_F(FirmwareImageBytes, UndoPutsBackWhatWritesAndCutsChanged) {
  image.doPosition(std::uint64_t{5});
  image.keepUndo();
  image.doPosition(std::uint64_t{2});
  image.writeByte(0xEE);
  image.doPosition(std::uint64_t{2});
  image.writeByte(0xEF);
  image.doPosition(std::uint64_t{31});
  for (int i = 0; i < 3; ++i) image.writeByte(0x77);
  ASSERT_EQ(image.size(), 34u);
  image.truncate(20);
  image.doPosition(std::uint64_t{40});
  image.undoWrites();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), image.size()), m_bytes);
  EXPECT_EQ(image.position(), 5u);

  // Once undone, nothing is remembered any more.
  image.doPosition(std::uint64_t{0});
  image.writeByte(0x99);
  image.undoWrites();
  EXPECT_EQ(image.data()[0], 0x99);
}

// A copy holds the bytes (a patched image's too) and SizeR, and goes its own
// way: writes to either leave the other as it was. An image loaded lazily has
// no bytes in memory to copy.
TEST_F(FirmwareImageBytes, ACopyTakesTheBytesAndSizeRAndStaysApart) {
  image.doPosition(std::uint64_t{32});
  image.writeByte(0x77);  // grown past the file's end by a run
  FirmwareImage copy;
  copy.writeByte(0x11);  // bytes of its own, which the copy replaces
  ASSERT_TRUE(copy.copyFrom(image));
  EXPECT_EQ(copy.size(), 33u);
  EXPECT_EQ(copy.SizeR(), 32u);
  EXPECT_EQ(copy.position(), 0u);
  EXPECT_EQ(test::ImageBytes(copy), test::ImageBytes(image));

  copy.doPosition(std::uint64_t{0});
  copy.writeByte(0xAA);
  image.doPosition(std::uint64_t{1});
  image.writeByte(0xBB);
  EXPECT_EQ(image.data()[0], 0x00);
  EXPECT_EQ(copy.data()[1], 0x01);

  FirmwareImage lazy;
  lazy.doOpen(folder.write("lazy.bin", m_bytes), FirmwareImage::Loading::Lazy);
  ASSERT_EQ(lazy.size(), 32u);
  EXPECT_FALSE(copy.copyFrom(lazy));
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(copy.SizeR(), std::nullopt);
}

}  // namespace
}  // namespace vostrel
