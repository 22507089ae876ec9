#include "engine/byte_counter.h"

#include "text/hex.h"

namespace vostrel {

void ByteCounter::notM1() {
  m_patched.reset();
  m_target.reset();
}

void ByteCounter::doLength() {
  const auto n = static_cast<long long>(HexByteCount(SStr().size()));
  m_result = n;
  m_patched = m_patched.value_or(0) + static_cast<double>(n);
  m_target = m_target.value_or(0) + static_cast<double>(n);
}

void ByteCounter::notFound() { m_patched = m_patched.value_or(0) - static_cast<double>(m_result); }

void ByteCounter::BytesR() {
  const double patched = m_patched.value_or(0);
  if (onResult) onResult(patched);
  m_patched.reset();
  m_target.reset();
}

}  // namespace vostrel
