#include "editor/image_diff.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "editor/plugin_writer.h"
#include "text/plugin_keys.h"
#include "platform/atomic_file.h"
#include "text/hex.h"

namespace vostrel {

namespace {

// Big enough that a read costs little per byte, small enough that both blocks
// stay in the processor's cache while they are compared.
constexpr std::size_t kBlock = std::size_t{256} << 10;
// next() hands out pieces of about this size.
constexpr std::size_t kPiece = std::size_t{256} << 10;
constexpr std::size_t kWindow = ImageDiff::kLongestChange;

std::uint64_t Load(const std::uint8_t* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Of two words that differ, how many bytes in memory order are equal first.
std::size_t EqualLeadingBytes(std::uint64_t difference) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(difference)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(difference)) / 8;
  }
}

// The index of the first byte where a and b differ; count when none does.
// Equal images are most of the bytes: 32 of them are compared per step.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) noexcept {
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    if (((Load(a + i) ^ Load(b + i)) | (Load(a + i + 8) ^ Load(b + i + 8)) | (Load(a + i + 16) ^ Load(b + i + 16)) |
         (Load(a + i + 24) ^ Load(b + i + 24))) != 0) {
      break;
    }
  }
  for (; i + 8 <= count; i += 8) {
    if (const std::uint64_t difference = Load(a + i) ^ Load(b + i); difference != 0) {
      return i + EqualLeadingBytes(difference);
    }
  }
  for (; i < count; ++i) {
    if (a[i] != b[i]) return i;
  }
  return count;
}

// The editor's rows with the two texts the options fill.
EditorTexts DescriptionTexts(const DiffOptions& options) {
  EditorTexts texts;
  for (std::size_t row = 0; row < kFirstChangeRow; ++row) {
    if (kEditorRows[row].key == "Author") texts[row] = options.author;
    if (kEditorRows[row].key == "info") texts[row] = options.description;
  }
  return texts;
}

}  // namespace

ImageDiff::ImageDiff(const std::filesystem::path& original, const std::filesystem::path& patched,
                     DiffOptions options)
    : m_options(std::move(options)) {
  if (!FitsOnOneLine(m_options.author) || !FitsOnOneLine(m_options.description)) {
    fail(DiffStatus::NotOneLine, DiffFile::Original);
    return;
  }
  for (const auto& [path, source, file] : {std::tuple{&original, &m_original, DiffFile::Original},
                                           std::tuple{&patched, &m_patched, DiffFile::Patched}}) {
    const ReadResult opened = source->open(*path, FirmwareImage::kLargestFile);
    if (opened.status == ReadStatus::TooLarge) {
      fail(DiffStatus::TooLarge, file);
      return;
    }
    if (opened.status != ReadStatus::Read) {
      m_result.read = opened.status;
      fail(DiffStatus::CannotOpen, file, opened.error);
      return;
    }
  }
  const std::uint64_t originalSize = m_result.originalSize = m_original.size();
  const std::uint64_t patchedSize = m_result.patchedSize = m_patched.size();
  if (originalSize == 0 && patchedSize > 0) {
    fail(DiffStatus::Empty, DiffFile::Original);
  } else if (patchedSize < originalSize) {
    fail(DiffStatus::Shorter, DiffFile::Patched);
  } else if (patchedSize - originalSize > kLongestGrowth) {
    fail(DiffStatus::GrowsTooFar, DiffFile::Patched);
  } else {
    constexpr std::uint64_t kNowhere = std::numeric_limits<std::uint64_t>::max();
    m_growthStart = patchedSize > originalSize ? originalSize - 1 : kNowhere;
    m_lastStart = m_growthStart;
    std::uint8_t last = 1;
    if (patchedSize == originalSize && originalSize > 0 &&
        m_original.readAt(originalSize - 1, &last, 1) == 1 && last == 0) {
      m_lastStart = originalSize - 1;
    }
    m_a.assign(kWindow + kBlock, 0);
    m_b.assign(kWindow + kBlock, 0);
    m_search.reserve(kLongestChange);
    m_replace.reserve(kLongestChange);
  }
}

ImageDiff::~ImageDiff() = default;

void ImageDiff::fail(DiffStatus status, DiffFile file, std::error_code error) {
  m_result.status = status;
  m_result.file = file;
  m_result.error = error;
  m_out.clear();
  m_done = true;
}

std::string_view ImageDiff::next() {
  m_result.pluginBytes += m_out.size();
  m_out.clear();
  if (m_result.status != DiffStatus::Ok) m_done = true;
  while (!m_done && m_out.size() < kPiece) step();
  return m_out;
}

void ImageDiff::step() {
  const std::uint64_t patchedSize = m_result.patchedSize;
  if (m_base >= patchedSize) {
    finish();
    return;
  }
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, patchedSize - m_base));
  const std::size_t inOriginal =
      m_base < m_result.originalSize
          ? static_cast<std::size_t>(std::min<std::uint64_t>(count, m_result.originalSize - m_base))
          : 0;
  std::uint8_t* a = m_a.data() + kWindow;
  std::uint8_t* b = m_b.data() + kWindow;
  // Fewer bytes than the size said: the file shrank, or the system failed.
  if (m_original.readAt(m_base, a, inOriginal) != inOriginal) {
    fail(DiffStatus::ReadFailed, DiffFile::Original, m_original.error());
    return;
  }
  std::fill(a + inOriginal, a + count, std::uint8_t{0});  // as a patch run reads past the end
  if (m_patched.readAt(m_base, b, count) != count) {
    fail(DiffStatus::ReadFailed, DiffFile::Patched, m_patched.error());
    return;
  }
  scan(count);
  if (m_done) return;
  // The block's last bytes stay in front of the next one: a change under way
  // may take equal bytes from here.
  std::memmove(m_a.data(), m_a.data() + count, kWindow);
  std::memmove(m_b.data(), m_b.data() + count, kWindow);
  m_base += count;
}

void ImageDiff::scan(std::size_t count) {
  const std::uint8_t* a = m_a.data() + kWindow;
  const std::uint8_t* b = m_b.data() + kWindow;
  // Bytes from m_growthStart on go into the change that grows the image,
  // whether they differ or not.
  const std::size_t compared =
      m_growthStart > m_base ? static_cast<std::size_t>(std::min<std::uint64_t>(count, m_growthStart - m_base)) : 0;
  std::size_t i = 0;
  while (i < count && !m_done) {
    std::size_t first = i;
    std::size_t last = count;
    if (i < compared) {
      first = i + FirstDifference(a + i, b + i, compared - i);
      if (first == compared && compared == count) return;
      if (first < compared) {
        last = first + 1;
        while (last < compared && a[last] != b[last]) ++last;
      }
    }
    addRun(m_base + first, m_base + last);
    i = last;
  }
}

void ImageDiff::addRun(std::uint64_t from, std::uint64_t to) {
  if (from < m_lastStart && to > m_lastStart) {
    addRun(from, m_lastStart);
    from = m_lastStart;
  }
  const bool growth = from >= m_growthStart;
  // The change that ends the image takes in no run before it.
  const bool last = from >= m_lastStart;
  const std::uint64_t mayMerge = std::max<std::uint64_t>(m_options.gap, 1);
  while (from < to && !m_done) {
    // A change that grows the image must reach PATCHED's end from its start.
    const std::uint64_t reach = growth ? m_result.patchedSize : from + 1;
    if (!m_pending || from - m_end >= mayMerge || reach - m_start > kLongestChange ||
        (last && m_start < m_lastStart)) {
      if (m_pending) emitChange();
      if (m_done) return;
      m_pending = true;
      m_start = m_end = from;
      m_search.clear();
      m_replace.clear();
    }
    const std::uint64_t upTo = growth ? to : std::min(to, m_start + kLongestChange);
    take(m_end, upTo);
    m_end = from = upTo;
  }
}

void ImageDiff::take(std::uint64_t from, std::uint64_t to) {
  // from lies at most kLongestChange bytes before this block: in the window.
  const auto at = static_cast<std::size_t>(from + kWindow - m_base);
  const auto count = static_cast<std::size_t>(to - from);
  m_search.insert(m_search.end(), m_a.begin() + static_cast<std::ptrdiff_t>(at),
                  m_a.begin() + static_cast<std::ptrdiff_t>(at + count));
  m_replace.insert(m_replace.end(), m_b.begin() + static_cast<std::ptrdiff_t>(at),
                   m_b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

void ImageDiff::emitChange() {
  if (m_result.changes == 0) m_out += PluginHead(DescriptionTexts(m_options));
  const auto index = static_cast<std::int32_t>(m_result.changes);
  // Each line is made where it goes: key name + "=" + value.
  const auto startLine = [this, index](std::size_t key) {
    const std::size_t start = m_out.size();
    m_out += ChangeKeyName(PluginFile::kChangeKeys[key], index).view();
    m_out += '=';
    return start;
  };
  std::size_t start = startLine(0);
  m_out += IntToHex(static_cast<std::uint32_t>(m_start), 8);
  EndPluginLine(m_out, start);
  start = startLine(1);
  AppendHex(m_out, m_search.data(), m_search.size());
  EndPluginLine(m_out, start);
  start = startLine(2);
  AppendHex(m_out, m_replace.data(), m_replace.size());
  EndPluginLine(m_out, start);
  ++m_result.changes;
  m_pending = false;
  if (m_result.pluginBytes + m_out.size() > m_options.largestPlugin) {
    fail(DiffStatus::PluginTooLarge, DiffFile::Patched);
  }
}

void ImageDiff::finish() {
  if (m_pending) emitChange();
  if (m_done) return;
  m_done = true;
  if (m_result.changes == 0) {
    m_result.status = DiffStatus::Identical;
    return;
  }
  if (m_result.changes >= 2) AppendPluginLine(m_out, std::string(kMultiKey.name) + "=" + std::to_string(m_result.changes));
  if (m_result.pluginBytes + m_out.size() > m_options.largestPlugin) {
    fail(DiffStatus::PluginTooLarge, DiffFile::Patched);
  } else if (!m_original.unchanged()) {
    fail(DiffStatus::Changed, DiffFile::Original);
  } else if (!m_patched.unchanged()) {
    fail(DiffStatus::Changed, DiffFile::Patched);
  }
}

DiffResult WriteDiffPlugin(const std::filesystem::path& original, const std::filesystem::path& patched,
                           const DiffOptions& options, const std::filesystem::path& target) {
  for (const auto& [image, which] : {std::pair{&original, DiffFile::Original}, std::pair{&patched, DiffFile::Patched}}) {
    if (SameFile(target, *image)) {
      DiffResult refused;
      refused.status = DiffStatus::TargetIsInput;
      refused.file = which;
      return refused;
    }
  }
  ImageDiff diff(original, patched, options);
  if (diff.result().status != DiffStatus::Ok) return diff.result();
  AtomicFile file;
  const auto notSaved = [&diff, &file](std::string problem) {
    DiffResult result = diff.result();
    result.status = DiffStatus::NotSaved;
    result.saveProblem = std::move(problem);
    result.error = file.error();
    file.abort();
    return result;
  };
  // The target is checked before the images are read: a folder or a file
  // that may not be written is refused at once.
  if (std::string problem = file.open(target); !problem.empty()) return notSaved(std::move(problem));
  for (std::string_view piece = diff.next(); !piece.empty(); piece = diff.next()) {
    if (std::string problem = file.write(piece.data(), piece.size()); !problem.empty()) {
      return notSaved(std::move(problem));
    }
  }
  if (diff.result().status != DiffStatus::Ok) {
    file.abort();
    return diff.result();
  }
  if (std::string problem = file.commit(); !problem.empty()) return notSaved(std::move(problem));
  return diff.result();
}

}  // namespace vostrel
