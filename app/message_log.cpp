/*
 * Appended entries always reach onAppended; only with keeping on is a copy stored first, and then
 * the callback sees that stored copy.
 */
#include "app/message_log.h"

namespace vostrel {

void MessageLog::append(std::string_view text) {
  m_plain.text.assign(text);  // reuses the string's memory
  append(m_plain);
}

void MessageLog::append(const LogEntry& entry) {
  if (!m_keep) {
    if (onAppended) onAppended(entry);
    return;
  }
  m_entries.push_back(entry);
  if (onAppended) onAppended(m_entries.back());
}

void MessageLog::clear() {
  m_entries.clear();
  if (onCleared) onCleared();
}

}  // namespace vostrel
