// An image loaded lazily (a PagedFile under FirmwareImage) against the same
// image loaded whole: the same load events and bytes after the same reads and
// writes, and writeChanges hands out exactly what turns the file into them.

#include "image/paged_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image/firmware_image.h"
#include "tests/support/firmware.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> LoadEvents(FirmwareImage& image, const fs::path& path, FirmwareImage::Loading loading) {
  std::vector<std::string> events;
  image.CID = [&](const std::string& text) { events.push_back("CID " + text); };
  image.Unknown = [&](const std::string& byte) { events.push_back("Unknown " + byte); };
  image.FileSize = [&](const std::string& size) { events.push_back("FileSize " + size); };
  image.FileError = [&](std::string_view text, std::string_view) { events.push_back("FileError " + std::string(text)); };
  image.doOpen(path, loading);
  return events;
}

// Every byte of the image, read as the hex viewer reads it.
std::string BytesOf(FirmwareImage& image) {
  std::string bytes(image.size(), '\0');
  image.readForDisplay(0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

// The file's bytes with every run writeChanges hands out written over them.
std::string FileWithChanges(const std::string& file, const PagedFile& lazy, std::size_t* handedOut = nullptr) {
  std::string result = file;
  std::size_t total = 0;
  const std::string problem = lazy.writeChanges([&](std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    if (result.size() < offset + count) result.resize(offset + count, '\0');
    result.replace(offset, count, reinterpret_cast<const char*>(bytes), count);
    total += count;
    return std::string();
  });
  EXPECT_EQ(problem, "");
  if (handedOut != nullptr) *handedOut = total;
  return result;
}

TEST(LazyImage, LoadsAsTheWholeImageLoads) {
  test::TempFolder folder;
  const fs::path missing = folder / "missing.bin";
  for (std::size_t size : {0, 1, 15, 16, 17, 4096, 5000, 2 * 1024 * 1024 + 3}) {
    SCOPED_TRACE(size);
    const fs::path path = folder.write("fw.bin", test::FirmwareBytes(size, 0x24));
    FirmwareImage whole;
    FirmwareImage lazy;
    EXPECT_EQ(LoadEvents(lazy, path, FirmwareImage::Loading::Lazy),
              LoadEvents(whole, path, FirmwareImage::Loading::Whole));
    EXPECT_EQ(lazy.SizeR(), whole.SizeR());
    EXPECT_EQ(lazy.position(), whole.position());
    ASSERT_NE(lazy.lazyFile(), nullptr);
    EXPECT_EQ(lazy.data(), nullptr);
    EXPECT_TRUE(BytesOf(lazy) == BytesOf(whole));
  }
  FirmwareImage whole;
  FirmwareImage lazy;
  EXPECT_EQ(LoadEvents(lazy, missing, FirmwareImage::Loading::Lazy),
            LoadEvents(whole, missing, FirmwareImage::Loading::Whole));
  EXPECT_EQ(lazy.SizeR(), 0u);
  EXPECT_EQ(lazy.lazyFile(), nullptr);
}

// The same random reads, writes and growth on both; from some point on a
// region is read at once (many of its pages wanted), others stay in pages.
TEST(LazyImage, ReadsAndWritesAsTheWholeImage) {
  test::TempFolder folder;
  constexpr std::size_t kRegion = PagedFile::kRegion;
  struct Case {
    std::size_t size;
    std::size_t from, span;  // where the operations fall
    int operations;
  };
  const Case cases[] = {
      {100, 0, 120, 200},
      {3 * 4096 + 7, 0, 3 * 4096 + 20, 300},
      {3 * kRegion + 11, kRegion - 300 * 1024, 600 * 1024, 3000},  // many pages of two regions
      {3 * kRegion + 11, 0, 3 * kRegion + 100, 300},                // few pages anywhere
  };
  std::mt19937 random(7);
  const auto pick = [&random](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string file = test::FirmwareBytes(c.size, 0x31);
    const fs::path path = folder.write("fw.bin", file);
    FirmwareImage whole;
    FirmwareImage lazy;
    LoadEvents(whole, path, FirmwareImage::Loading::Whole);
    LoadEvents(lazy, path, FirmwareImage::Loading::Lazy);
    std::set<std::size_t> written;  // pages
    for (int i = 0; i < c.operations; ++i) {
      const std::size_t at = c.from + pick(c.span);
      if (pick(3) == 0) {
        std::uint8_t a[40];
        std::uint8_t b[40];
        whole.readForDisplay(at, a, sizeof a);
        lazy.readForDisplay(at, b, sizeof b);
        ASSERT_EQ(std::string(a, a + sizeof a), std::string(b, b + sizeof b)) << "at " << at;
        continue;
      }
      // Writing from inside (or at the end) on past the end grows the image,
      // as a change's bytes do.
      const std::size_t count = 1 + pick(12);
      const std::size_t from = std::min(at, whole.size());
      whole.doPosition(std::uint64_t{from});
      lazy.doPosition(std::uint64_t{from});
      for (std::size_t k = 0; k < count; ++k) {
        const auto byte = static_cast<std::uint8_t>(pick(256));
        whole.writeByte(byte);
        lazy.writeByte(byte);
        written.insert((from + k) / PagedFile::kPage);
      }
    }
    ASSERT_EQ(lazy.size(), whole.size());
    const std::string expected = BytesOf(whole);
    EXPECT_TRUE(BytesOf(lazy) == expected);
    std::size_t handedOut = 0;
    EXPECT_TRUE(FileWithChanges(file, *lazy.lazyFile(), &handedOut) == expected);
    // No more than the pages of each region from its first written one to its
    // last, and what lies past the file's end.
    std::map<std::size_t, std::pair<std::size_t, std::size_t>> spans;  // region -> first, last page
    for (std::size_t page : written) {
      auto [it, added] = spans.try_emplace(page / PagedFile::kPagesPerRegion, page, page);
      it->second.second = page;
    }
    std::size_t bound = whole.size() - c.size;
    for (const auto& [region, span] : spans) bound += (span.second - span.first + 1) * PagedFile::kPage;
    EXPECT_LE(handedOut, bound);
    EXPECT_TRUE(lazy.lazyFile()->readWell());
    EXPECT_TRUE(lazy.lazyFile()->source().unchanged());
  }
}

TEST(LazyImage, AFileThatShrinksUnderItIsNoLongerReadWell) {
  test::TempFolder folder;
  const std::string file = test::FirmwareBytes(64 * 1024, 0x31);
  const fs::path path = folder.write("fw.bin", file);
  FirmwareImage image;
  LoadEvents(image, path, FirmwareImage::Loading::Lazy);
  std::uint8_t bytes[8];
  image.readForDisplay(100, bytes, sizeof bytes);
  EXPECT_TRUE(image.lazyFile()->readWell());
  fs::resize_file(path, 1000);
  // A page read before stays as it was read; a page read now comes short.
  image.readForDisplay(104, bytes, sizeof bytes);
  EXPECT_TRUE(image.lazyFile()->readWell());
  image.readForDisplay(40000, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, bytes + sizeof bytes), std::string(8, '\0'));
  EXPECT_FALSE(image.lazyFile()->readWell());
  EXPECT_FALSE(image.lazyFile()->source().unchanged());
}

}  // namespace
}  // namespace vostrel
