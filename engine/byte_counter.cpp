/*
 * Keeps one plugin's byte totals: each counted change adds its search byte count to both totals,
 * and a change that fails is taken back from Patched only.
 */
#include "engine/byte_counter.h"

#include "text/hex.h"

namespace vostrel {

void ByteCounter::notM1() noexcept { m_totals = {}; }

long long ByteCounter::doLength(std::string_view search) noexcept {
  m_result = static_cast<long long>(HexByteCount(search.size()));
  m_totals.Patched += m_result;
  m_totals.Target += m_result;
  return m_result;
}

// Only the change counted last can be taken back; Target keeps it.
void ByteCounter::notFound() noexcept { m_totals.Patched -= m_result; }

ByteTotals ByteCounter::BytesR() noexcept {
  const ByteTotals totals = m_totals;
  m_totals = {};
  return totals;
}

}  // namespace vostrel
