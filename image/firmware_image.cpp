#include "image/firmware_image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/file_reader.h"
#include "text/hex.h"

namespace vostrel {

namespace {

// The known CID bytes and their texts; the number is the byte in decimal.
std::optional<std::string> CidText(std::uint8_t cid) {
  switch (cid) {
    case 0x1D:
    case 0x24:
    case 0x31:
      return "CID " + std::to_string(cid);
    default:
      return std::nullopt;
  }
}

}  // namespace

void FirmwareImage::fail(std::string_view text) {
  clear();
  m_sizeR = 0;
  if (FileError) FileError(text, kErrorCaption);
}

FirmwareImage::LazySource FirmwareImage::OpenLazily(const std::filesystem::path& path) {
  LazySource source;
  source.opened = source.file.open(path, kLargestFile);
  return source;
}

void FirmwareImage::doOpen(const std::filesystem::path& path, Loading loading) {
  if (loading == Loading::Lazy) {
    doOpen(OpenLazily(path));
    return;
  }
  clear();
  const ReadResult read = ReadWholeFile(path, kLargestFile, [this](std::size_t size) -> void* {
    return m_bytes.reserve(size + kGrowthRoom) && m_bytes.resize(size) ? m_bytes.data() : nullptr;
  });
  // The file may have shrunk while it was read.
  if (read.status == ReadStatus::Read) (void)m_bytes.resize(read.size);
  identify(read);
}

void FirmwareImage::doOpen(LazySource source) {
  clear();
  if (source.opened.status == ReadStatus::Read) m_lazy = std::make_unique<PagedFile>(std::move(source.file));
  identify(source.opened);
}

void FirmwareImage::clear() noexcept {
  m_bytes.release();
  m_lazy.reset();
  m_position = 0;
  m_loaded = false;
}

void FirmwareImage::identify(const ReadResult& read) {
  m_loadError = read.error;
  switch (read.status) {
    case ReadStatus::Read:
      break;
    case ReadStatus::NotFound:
    case ReadStatus::Folder:
      fail(kNotFoundText);
      return;
    case ReadStatus::TooLarge:
      fail(kTooLargeText);
      return;
    case ReadStatus::NotRegularFile:
    case ReadStatus::CannotRead:
    case ReadStatus::NoMemory:
    case ReadStatus::IoError:
      fail(kUnreadableText);
      return;
  }
  m_loaded = true;
  // A file too short to hold the CID byte stays as long as it is.
  doPosition(kCidOffset);
  const std::uint8_t cid = readByte().value_or(0);
  const std::string cidHex = IntToHex(cid, 2);
  if (auto text = CidText(cid)) {
    if (CID) CID(*text);
  } else {
    if (Unknown) Unknown(cidHex);
  }

  m_sizeR = static_cast<std::uint32_t>(size());
  if (FileSize) FileSize(IntToHex(*m_sizeR, 8));
}

const std::optional<std::string>& FirmwareImage::doConvert(long long wanted) {
  if (wanted <= 0) {
    m_hex.reset();
    return m_hex;
  }
  const auto count = static_cast<std::size_t>(wanted);
  const std::size_t inside = m_position < size() ? std::min(count, size() - m_position) : 0;
  // The text is rebuilt in place: no allocation per change.
  std::string& hex = m_hex ? *m_hex : m_hex.emplace();
  hex.clear();
  AppendHex(hex, bytesAt(m_position, inside), inside);
  hex.append(2 * (count - inside), '0');
  m_position += inside;
  return m_hex;
}

bool FirmwareImage::enlarge(std::size_t size) { return m_lazy ? m_lazy->grow(size) : m_bytes.resize(size); }

const std::uint8_t* FirmwareImage::bytesAt(std::size_t from, std::size_t count) {
  if (!m_lazy) return m_bytes.data() + from;
  if (m_lazyBytes.size() < count) m_lazyBytes.resize(count);
  m_lazy->read(from, m_lazyBytes.data(), count);
  return m_lazyBytes.data();
}

void FirmwareImage::doPosition(std::uint64_t position) {
  // Held as a size_t: past the end it only has to stay past the end.
  m_position = static_cast<std::size_t>(std::min<std::uint64_t>(position, std::numeric_limits<std::size_t>::max()));
}

std::uint8_t FirmwareImage::byteAt(std::size_t at) noexcept {
  if (!m_lazy) return m_bytes.data()[at];
  std::uint8_t byte = 0;
  m_lazy->read(at, &byte, 1);
  return byte;
}

std::optional<std::uint8_t> FirmwareImage::readByte() noexcept {
  if (m_position >= size()) return std::nullopt;
  return byteAt(m_position++);
}

void FirmwareImage::readForDisplay(std::uint64_t from, std::uint8_t* out, std::size_t count) noexcept {
  std::size_t inside = 0;
  if (from < size()) {
    m_position = static_cast<std::size_t>(from);
    inside = std::min(count, size() - m_position);
    if (inside > 0 && m_lazy) {
      m_lazy->read(m_position, out, inside);
    } else if (inside > 0) {
      std::memcpy(out, m_bytes.data() + m_position, inside);
    }
    m_position += inside;
  }
  if (count > inside) std::memset(out + inside, 0, count - inside);
}

void FirmwareImage::truncate(std::size_t size) {
  if (size >= this->size()) return;
  remember(size, this->size());
  if (m_lazy) {
    m_lazy->shrink(size);
  } else {
    (void)m_bytes.resize(size);  // shrinking never asks for memory
  }
  m_position = std::min(m_position, size);
}

void FirmwareImage::writeByte(std::uint8_t byte) {
  remember(m_position, m_position + 1);
  if (m_position > size()) throw std::logic_error("a write past the end of the image");
  if (m_position == size()) {
    if (!enlarge(m_position + 1)) throw std::bad_alloc();
  }
  if (m_lazy) {
    m_lazy->write(m_position, byte);
  } else {
    m_bytes.data()[m_position] = byte;
  }
  ++m_position;
}

bool FirmwareImage::copyFrom(const FirmwareImage& other) {
  m_lazy.reset();
  m_position = 0;
  m_undo.reset();
  m_hex.reset();
  m_loadError = {};
  m_sizeR.reset();
  m_loaded = false;
  const std::size_t size = other.m_bytes.size();
  // The memory of an earlier copy as long is used again: its pages are in
  // place, so the copy costs no page faults. Any other is given back first,
  // not copied along.
  if (other.m_lazy || m_bytes.size() != size) m_bytes.release();
  if (other.m_lazy) return false;
  if (!m_bytes.reserve(size + kGrowthRoom) || !m_bytes.resize(size)) {
    m_bytes.release();
    return false;
  }
  if (size != 0) std::memcpy(m_bytes.data(), other.m_bytes.data(), size);
  m_sizeR = other.m_sizeR;
  m_loaded = other.m_loaded;
  return true;
}

void FirmwareImage::keepUndo() { m_undo = Undo{size(), m_position, {}}; }

void FirmwareImage::remember(std::size_t from, std::size_t to) {
  if (!m_undo) return;
  // Bytes past the size kept are cut by the undo; those are never put back.
  to = std::min({to, size(), m_undo->size});
  for (std::size_t at = from; at < to; ++at) m_undo->bytes.emplace_back(at, byteAt(at));
}

void FirmwareImage::undoWrites() {
  if (!m_undo) return;
  const Undo undo = std::move(*m_undo);
  m_undo.reset();
  truncate(undo.size);
  // What a cut took is put back: the bytes it remembered are written below.
  if (size() < undo.size && !enlarge(undo.size)) throw std::bad_alloc();
  for (auto it = undo.bytes.rbegin(); it != undo.bytes.rend(); ++it) {
    m_position = it->first;
    writeByte(it->second);
  }
  m_position = undo.position;
}

}  // namespace vostrel
