#pragma once
// A plugin made from two firmware images: applied to ORIGINAL by a patch run
// it gives PATCHED byte for byte, and taken off PATCHED (patch --reverse) it
// gives ORIGINAL back byte for byte.
//
//   offset     0  1  2  3  4  5  6  7  8  9  A | B  C
//   ORIGINAL  10 11 12 13 14 15 16 17 18 19 1A | (end)
//   PATCHED   10 EE 12 EE 14 15 16 17 18 19 BB   CC DD
//
//   with gap 4:  Offset=00000001  SearchData=111213  ReplaceData=EE12EE
//                Offset1=0000000A SearchData1=1A0000 ReplaceData1=BBCCDD
//
//  - A change is a run of differing bytes; runs with fewer than `gap` equal
//    bytes between them make one change, which holds the equal bytes too.
//    SearchData holds ORIGINAL's bytes, ReplaceData as many of PATCHED's.
//  - A change holds at most kLongestChange bytes (a longer value is cut when
//    it is read): a longer run makes several changes, one after the other.
//  - A patch run reads 00 past an image's end, and grows an image only
//    through a change that starts inside it. When PATCHED is longer, the last
//    change therefore starts at ORIGINAL's last byte at the latest and ends
//    at PATCHED's end, with 00 in its SearchData for every byte past
//    ORIGINAL's: PATCHED may be kLongestGrowth bytes longer at most.
//  - Taken off, a change that ends the image cuts it after the last byte of
//    its SearchData that is not 00, but keeps its first byte at least
//    (SizeBeforeGrowth). So the change that ends the image takes in no
//    earlier run: it starts at ORIGINAL's last byte when PATCHED is longer,
//    and is that byte alone when it is 00 and the images are as long.
//
// The file is what the plugin editor writes (Windows-1251, CR LF): "[Plugin]"
// and the editor's rows that describe a plugin (Author and info from the
// options, the others empty), then the changes in the order of their offsets
// (Offset, SearchData, ReplaceData, numbered from the second change on), and
// last Multi, when there are two changes or more: only then is their number
// known, and a reader takes the keys in any order.
//
// Both images are read front to back in blocks and the plugin comes out in
// pieces, so memory does not grow with the images.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/ini_section.h"
#include "engine/plugin_file.h"
#include "image/firmware_image.h"
#include "platform/file_reader.h"
#include "platform/source_file.h"

namespace vostrel {

struct DiffOptions {
  // Runs of differing bytes with fewer equal bytes than this between them
  // make one change; 0 and 1 alike merge nothing.
  std::uint64_t gap = 8;
  std::string author;       // UTF-8, written as Author
  std::string description;  // UTF-8, written as info: the description the plugin list shows
  // The largest plugin file written; a reader refuses a larger one.
  std::uint64_t largestPlugin = PluginFile::kLargestFile;
};

enum class DiffStatus : std::uint8_t {
  Ok,              // the plugin is complete; while next() gives pieces, nothing is wrong so far
  Identical,       // the images are the same: no change, no plugin
  NotOneLine,      // the author or the description holds a CR, LF or NUL
  CannotOpen,      // `file` could not be opened: `read` and `error` say why
  TooLarge,        // `file` is larger than FirmwareImage::kLargestFile: no patch run loads it
  Empty,           // ORIGINAL is empty and PATCHED is not: a change starts inside the image
  Shorter,         // PATCHED is shorter than ORIGINAL: a plugin cannot shorten an image
  GrowsTooFar,     // PATCHED is more than kLongestGrowth bytes longer than ORIGINAL
  PluginTooLarge,  // the plugin would be larger than DiffOptions::largestPlugin
  ReadFailed,      // reading `file` failed part way (it shrank, or the system failed: `error`)
  Changed,         // `file` changed while it was read
  TargetIsInput,   // WriteDiffPlugin only: the target is `file` (by any name or link); nothing is written
  NotSaved,        // WriteDiffPlugin only: the plugin file was not saved (`saveProblem`, `error`)
};

enum class DiffFile : std::uint8_t { Original, Patched };

struct DiffResult {
  DiffStatus status = DiffStatus::Ok;
  DiffFile file = DiffFile::Original;  // the image a status about one image names
  ReadStatus read = ReadStatus::Read;  // CannotOpen: why
  std::error_code error;               // what the system said, when it said anything
  std::string saveProblem;
  std::uint64_t originalSize = 0;  // known once both images are open
  std::uint64_t patchedSize = 0;
  std::uint64_t changes = 0;      // the changes written so far
  std::uint64_t pluginBytes = 0;  // the bytes handed out so far
};

class ImageDiff {
 public:
  // A SearchData or ReplaceData of this many bytes is the longest a reader
  // reads whole (IniSection cuts longer values).
  static constexpr std::size_t kLongestChange = IniSection::kValueLimit / 2;
  // How much longer than ORIGINAL PATCHED may be: the last change starts
  // inside ORIGINAL.
  static constexpr std::uint64_t kLongestGrowth = kLongestChange - 1;

  // Opens both images and checks what can be checked before reading them
  // (the texts, the sizes); result() says what was refused.
  ImageDiff(const std::filesystem::path& original, const std::filesystem::path& patched, DiffOptions options);
  ~ImageDiff();
  ImageDiff(const ImageDiff&) = delete;
  ImageDiff& operator=(const ImageDiff&) = delete;

  // The next piece of the plugin file, valid until the next call; empty when
  // there is no more, and result() then says whether the plugin is complete
  // (Ok) or why not. Nothing comes before the first change is found, so
  // identical or refused images give no byte; a failure later (ReadFailed,
  // Changed, PluginTooLarge) comes after pieces were handed out, which the
  // caller then discards.
  [[nodiscard]] std::string_view next();
  [[nodiscard]] const DiffResult& result() const noexcept { return m_result; }

 private:
  void fail(DiffStatus status, DiffFile file, std::error_code error = {});
  // Compares the next block of both images; finishes after the last.
  void step();
  void scan(std::size_t count);
  // Takes the differing bytes from..to (absolute offsets) into changes.
  void addRun(std::uint64_t from, std::uint64_t to);
  // Appends the bytes from..to of both images to the change under way.
  void take(std::uint64_t from, std::uint64_t to);
  void emitChange();
  void finish();

  DiffOptions m_options;
  DiffResult m_result;
  SourceFile m_original;
  SourceFile m_patched;
  // Where the bytes that must reach PATCHED's end start: ORIGINAL's last byte
  // when PATCHED is longer, else nowhere (the largest offset).
  std::uint64_t m_growthStart = 0;
  // Where the change that ends the image starts at the latest, taking in no
  // earlier run: m_growthStart, or ORIGINAL's last byte when that is 00 and
  // the images are as long, else nowhere.
  std::uint64_t m_lastStart = 0;

  // Each buffer: the last kLongestChange bytes of the blocks before, then
  // the block being compared (ORIGINAL's with 00 past its end).
  std::vector<std::uint8_t> m_a;
  std::vector<std::uint8_t> m_b;
  std::uint64_t m_base = 0;  // the offset of the block being compared

  bool m_pending = false;  // a change is under way: m_start..m_end
  std::uint64_t m_start = 0;
  std::uint64_t m_end = 0;
  std::vector<std::uint8_t> m_search;
  std::vector<std::uint8_t> m_replace;

  std::string m_out;  // the piece being made
  bool m_done = false;
};

// Writes the plugin made from the two images to `target` through a safe save:
// created, or replaced whole when the plugin is complete; after any other
// result the old file is left as it was and no file is made. A target that is
// one of the images is refused before anything is read.
[[nodiscard]] DiffResult WriteDiffPlugin(const std::filesystem::path& original, const std::filesystem::path& patched,
                                         const DiffOptions& options, const std::filesystem::path& target);

}  // namespace vostrel
