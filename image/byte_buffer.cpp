#include "image/byte_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/large_pages.h"

namespace vostrel {

ByteBuffer::~ByteBuffer() { release(); }

void ByteBuffer::release() noexcept {
  UnmapLargePages(m_data, m_capacity);
  m_data = nullptr;
  m_size = 0;
  m_capacity = 0;
}

bool ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= m_capacity) return true;
  // Mapped memory arrives zeroed, in large pages where the system has them.
  const std::size_t rounded = RoundToLargePages(capacity);
  void* memory = MapLargePages(rounded);
  if (memory == nullptr) return false;
  auto* bytes = static_cast<std::uint8_t*>(memory);
  if (m_size > 0) std::memcpy(bytes, m_data, m_size);
  const std::size_t size = m_size;
  release();
  m_data = bytes;
  m_size = size;
  m_capacity = rounded;
  return true;
}

bool ByteBuffer::resize(std::size_t size) {
  if (size > m_capacity) {
    // Growth past the first fill is rare (a few bytes written past the end);
    // leave room so that byte-by-byte appends do not copy each time.
    if (!reserve(std::max(size, m_capacity + m_capacity / 8))) return false;
  }
  if (size < m_size) {
    std::memset(m_data + size, 0, m_size - size);  // keep "new bytes are zero" for later growth
  }
  m_size = size;
  return true;
}

}  // namespace vostrel
