#include "app/message_log.h"

#include "text/cp1251.h"

namespace vostrel {

void MessageLog::append(std::string_view line) {
  LogEntry entry;
  const auto split = line.find(kNbsp);
  if (split == std::string_view::npos) {
    entry.text = line;
  } else {
    entry.text = line.substr(0, split);
    entry.hex = line.substr(split + kNbsp.size());
  }
  m_entries.push_back(std::move(entry));
  if (onAppended) onAppended(m_entries.back());
}

void MessageLog::clear() {
  m_entries.clear();
  if (onCleared) onCleared();
}

}  // namespace vostrel
