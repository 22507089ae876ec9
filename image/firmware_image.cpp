#include "image/firmware_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "text/decimal.h"
#include "text/hex.h"

namespace vostrel {

namespace {

constexpr std::uint64_t kLargestFile = 0xFFFFFFFFull;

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
  m_bytes.release();
  m_position = 0;
  m_sizeR = 0;
  if (FileError) FileError(text, kErrorCaption);
}

void FirmwareImage::doOpen(const std::filesystem::path& path) {
  m_bytes.release();
  m_position = 0;

  // O_NONBLOCK: a named pipe without a writer is refused below instead of
  // waiting for ever; regular files read as usual.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info{};
  if (fd < 0) {
    const bool exists = ::stat(path.c_str(), &info) == 0;
    fail(exists && !S_ISDIR(info.st_mode) ? kUnreadableText : kNotFoundText);
    return;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(S_ISDIR(info.st_mode) ? kNotFoundText : kUnreadableText);
    return;
  }
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  if (fileSize > kLargestFile) {
    ::close(fd);
    fail(kTooLargeText);
    return;
  }
  if (!m_bytes.resize(static_cast<std::size_t>(fileSize))) {
    ::close(fd);
    fail(kUnreadableText);
    return;
  }
  std::size_t done = 0;
  while (done < fileSize) {
    const ssize_t got = ::read(fd, m_bytes.data() + done, fileSize - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      fail(kUnreadableText);
      return;
    }
    if (got == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  (void)m_bytes.resize(done);
  m_position = done;

  doPosition(kCidOffset);
  const std::uint8_t cid = readByte().value_or(0);
  const std::string cidHex = IntToHex(cid, 2);
  if (auto text = CidText(cid)) {
    if (CID) CID(*text);
  } else {
    if (Unknown) Unknown(cidHex);
  }

  m_sizeR = static_cast<std::uint32_t>(m_bytes.size());
  if (FileSize) FileSize(IntToHex(*m_sizeR, 8));
}

void FirmwareImage::doConvert() {
  const long long wanted = End ? End() : 0;
  if (wanted <= 0) {
    m_hex.reset();
    return;
  }
  const auto count = static_cast<std::size_t>(wanted);
  const std::size_t inside = m_position < size() ? std::min(count, size() - m_position) : 0;
  // The text is rebuilt in place: no allocation per change.
  std::string& hex = m_hex ? *m_hex : m_hex.emplace();
  hex.clear();
  AppendHex(hex, m_bytes.data() + m_position, inside);
  hex.append(2 * (count - inside), '0');
  m_position += inside;
}

void FirmwareImage::doPosition(std::uint64_t position) {
  if (position > size()) {
    if (!m_bytes.resize(static_cast<std::size_t>(position))) throw std::bad_alloc();
  }
  m_position = static_cast<std::size_t>(position);
}

void FirmwareImage::doPosition(std::string_view decimalText) {
  const LeadingDecimal number = ReadLeadingDecimal(decimalText);
  doPosition(number.negative ? 0 : number.saturated);
}

std::optional<std::uint8_t> FirmwareImage::readByte() noexcept {
  if (m_position >= size()) return std::nullopt;
  return m_bytes.data()[m_position++];
}

void FirmwareImage::readForDisplay(std::uint64_t from, std::uint8_t* out, std::size_t count) noexcept {
  std::size_t inside = 0;
  if (from < size()) {
    m_position = static_cast<std::size_t>(from);
    inside = std::min(count, size() - m_position);
    if (inside > 0) std::memcpy(out, m_bytes.data() + m_position, inside);
    m_position += inside;
  }
  if (count > inside) std::memset(out + inside, 0, count - inside);
}

void FirmwareImage::writeByte(std::uint8_t byte) {
  if (m_position >= size()) {
    if (!m_bytes.resize(m_position + 1)) throw std::bad_alloc();
  }
  m_bytes.data()[m_position++] = byte;
}

}  // namespace vostrel
