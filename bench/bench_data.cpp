/*
 * Builds benchmark inputs once per process in a temporary folder: a seeded random image, that
 * image written to a file, a plugin with many changes, and folder trees of small plugins. Each
 * getter caches its result in a static, so repeated calls return the same bytes or path. Every
 * generator is seeded, so the same data comes back on each run.
 */
#include "bench/bench_data.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string_view>

#include "tests/support/temp_folder.h"
#include "text/cp1251.h"
#include "text/hex.h"

namespace vostrel::bench {

namespace {

// A fixed seed gives every run the same image bytes.
constexpr std::uint64_t kImageSeed = 20240601;

std::string Line(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  line += "\r\n";
  return line;
}

}  // namespace

const std::filesystem::path& Workspace() {
  // The folder lives for the whole process, so every cached path below it stays valid.
  static const test::TempFolder folder;
  return folder.path();
}

const std::vector<std::uint8_t>& ImageBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> image(kImageSize);
    std::mt19937_64 random(kImageSeed);
    // Each 64-bit draw fills eight bytes, lowest byte first; kImageSize has to be a multiple of
    // eight for the inner loop to stay inside the vector.
    for (std::size_t i = 0; i < image.size(); i += 8) {
      const std::uint64_t word = random();
      for (std::size_t j = 0; j < 8; ++j) image[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    image[16] = 0x31;  // a known CID, so loading raises no warning
    return image;
  }();
  return bytes;
}

const std::filesystem::path& ImageFile() {
  static const std::filesystem::path path = [] {
    const auto file = Workspace() / "firmware.bin";
    // The file is written only on the first call, from ImageBytes.
    test::WriteFile(file, {reinterpret_cast<const char*>(ImageBytes().data()), ImageBytes().size()});
    return file;
  }();
  return path;
}

std::vector<GeneratedChange> RandomChanges(const std::vector<std::uint8_t>& image, std::size_t count,
                                           std::uint64_t seed) {
  constexpr std::size_t kLongest = 16;
  // One change per slot keeps the changes apart; the slot gives room for the
  // longest change anywhere in it.
  const std::size_t slot = image.size() / std::max<std::size_t>(count, 1);
  // The throw also keeps slot - length + 1 from wrapping below zero when a slot is shorter than
  // the longest change.
  if (slot < kLongest) throw std::invalid_argument("too many changes for the image");
  std::mt19937_64 random(seed);
  std::vector<GeneratedChange> changes(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Lengths run from 1 to 16, and each offset keeps the whole change inside its slot: a slot of
    // 64 with length 16 allows starts 0 to 48 within it.
    const std::size_t length = 1 + random() % kLongest;
    const std::size_t offset = i * slot + random() % (slot - length + 1);
    changes[i].offset = static_cast<std::uint32_t>(offset);
    // SearchData copies the image's own bytes, so every change matches the generated image.
    changes[i].search.assign(image.begin() + static_cast<std::ptrdiff_t>(offset),
                             image.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  // The shuffle makes the plugin list its offsets out of order.
  std::shuffle(changes.begin(), changes.end(), random);
  return changes;
}

std::string PluginText(const std::vector<GeneratedChange>& changes, std::string_view ported) {
  std::string text = "[Plugin]\r\n";
  text += Line("Author", Utf8ToCp1251("Замер скорости"));
  text += Line("Ported", Utf8ToCp1251(ported));
  text += Line("info", Utf8ToCp1251("Много изменений: " + std::to_string(changes.size())));
  text += Line("Description", Utf8ToCp1251("Создан для замеров, не для телефона"));
  // The reserve allows about 96 characters per change for its three lines.
  text.reserve(text.size() + changes.size() * 96);
  std::string search;
  std::string replace;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // The first change's keys carry no suffix; the ones after it are numbered from 1.
    const std::string suffix = i == 0 ? "" : std::to_string(i);
    const GeneratedChange& change = changes[i];
    search.clear();
    AppendHex(search, change.search.data(), change.search.size());
    // ReplaceData is the bitwise complement of SearchData, so every replaced byte differs from the
    // one found.
    std::vector<std::uint8_t> complement(change.search);
    for (auto& byte : complement) byte = static_cast<std::uint8_t>(~byte);
    replace.clear();
    AppendHex(replace, complement.data(), complement.size());
    text += Line("Offset" + suffix, IntToHex(change.offset, 8));
    text += Line("SearchData" + suffix, search);
    text += Line("ReplaceData" + suffix, replace);
    // Multi, holding the change count, follows the first change only when there is more than one
    // change.
    if (i == 0 && changes.size() > 1) text += Line("Multi", std::to_string(changes.size()));
  }
  return text;
}

const std::filesystem::path& ManyChangePlugin(std::size_t count) {
  // Plugins are cached by change count, so each size is generated and written only once.
  static std::map<std::size_t, std::filesystem::path> written;
  auto [it, added] = written.try_emplace(count);
  if (added) {
    // The change count also serves as the seed.
    const std::string text = PluginText(RandomChanges(ImageBytes(), count, count));
    it->second = Workspace() / ("changes_" + std::to_string(count) + ".vrx");
    test::WriteFile(it->second, text);
  }
  return it->second;
}

const std::filesystem::path& PluginTree(std::size_t count) {
  static std::map<std::size_t, std::filesystem::path> written;
  auto [it, added] = written.try_emplace(count);
  if (added) {
    it->second = Workspace() / ("tree_" + std::to_string(count)) / "Plugins";
    const auto folder = it->second / kPhone / kRevision;
    std::filesystem::create_directories(folder);
    // Seeded by count, this generator picks each plugin's change count (1 to 3) and the seed for
    // its changes.
    std::mt19937_64 random(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto changes = RandomChanges(ImageBytes(), 1 + random() % 3, random());
      const std::string text = PluginText(changes, "Тестер №" + std::to_string(i));
      char name[32];
      // Zero-padded five-digit names such as plugin_00042.vrx sort by name in index order.
      std::snprintf(name, sizeof name, "plugin_%05zu.vrx", i);
      test::WriteFile(folder / name, text);
    }
  }
  return it->second;
}

}  // namespace vostrel::bench
