#pragma once
// A growable byte buffer for whole firmware images.
//
// Images are tens of megabytes and are filled once by a file read. Memory comes
// from the system in large pages where it offers them, so that filling the
// buffer does not cost one page fault per 4 KiB. New bytes are always zero.

#include <cstddef>
#include <cstdint>

namespace vostrel {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  [[nodiscard]] std::size_t size() const noexcept { return m_size; }
  [[nodiscard]] std::uint8_t* data() noexcept { return m_data; }
  [[nodiscard]] const std::uint8_t* data() const noexcept { return m_data; }

  // Makes the buffer `size` bytes long; bytes added are zero. Growth takes
  // spare room, so that bytes appended one by one do not copy each time.
  // Returns false, leaving the buffer as it was, when memory cannot be had.
  [[nodiscard]] bool resize(std::size_t size);
  // Makes room for `capacity` bytes without changing the size; false when
  // memory cannot be had. Room that is never written costs no memory.
  [[nodiscard]] bool reserve(std::size_t capacity);

  // Empties the buffer and gives its memory back.
  void release() noexcept;

 private:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

}  // namespace vostrel
