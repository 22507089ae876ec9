/*
 * Shows the core's message log in Qt list views. The constructor hooks the log's append and clear
 * callbacks. Each append only queues one deferred flush, flush announces the unannounced tail as a
 * single row insertion, and a clear resets the model. m_announced is the row count the views have
 * been told of, and data never reads past it even when the log holds more.
 */
#include "app/gui/message_log_model.h"

#include <QMetaObject>

namespace vostrel::gui {

MessageLogModel::MessageLogModel(vostrel::MessageLog& log, QObject* parent) : QAbstractListModel(parent), m_log(log) {
  m_log.onAppended = [this](const vostrel::LogEntry&) { appended(); };
  m_log.onCleared = [this] { cleared(); };
  // Entries already in the log count as announced, so no insertion is signalled for them.
  m_announced = static_cast<int>(m_log.size());
}

MessageLogModel::~MessageLogModel() {
  // Unhooked so that the log cannot call back into a destroyed model.
  m_log.onAppended = nullptr;
  m_log.onCleared = nullptr;
}

int MessageLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_announced; }

QVariant MessageLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_announced) return {};
  if (role == Qt::DisplayRole) {
    return QString::fromStdString(m_log.entries()[static_cast<std::size_t>(index.row())].text);
  }
  if (role == Qt::SizeHintRole && m_rowSize.isValid()) return m_rowSize;
  return {};
}

void MessageLogModel::flush() {
  const int total = static_cast<int>(m_log.size());
  if (total <= m_announced) return;
  // With 3 rows announced and 10 entries in the log, rows 3 to 9 are inserted in one call.
  beginInsertRows(QModelIndex(), m_announced, total - 1);
  m_announced = total;
  endInsertRows();
}

void MessageLogModel::appended() {
  // Many appends before the event loop runs share one queued flush.
  if (m_flushQueued) return;
  m_flushQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_flushQueued = false;
        flush();
      },
      Qt::QueuedConnection);
}

void MessageLogModel::cleared() {
  beginResetModel();
  m_announced = 0;
  endResetModel();
}

}  // namespace vostrel::gui
