#pragma once
// A list model over the core's MessageLog: one row per entry, showing its
// visible text. The hidden hex text stays in the log.
//
// The log can grow by 100,000 lines in one patch run, so appended entries are
// announced to the views in batches: on flush(), or from the event loop soon
// after the first unannounced append. rowCount() counts announced rows only.

#include <QAbstractListModel>
#include <QSize>

#include "app/message_log.h"

namespace vostrel::gui {

class MessageLogModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  // Takes over the log's onAppended and onCleared events.
  explicit MessageLogModel(vostrel::MessageLog& log, QObject* parent = nullptr);
  ~MessageLogModel() override;

  // Every row is this wide (the list's single column); longer texts are cut.
  void setRowSize(QSize size) { m_rowSize = size; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Announces the entries appended since the last flush.
  void flush();

 private:
  void appended();
  void cleared();

  vostrel::MessageLog& m_log;
  int m_announced = 0;
  bool m_flushQueued = false;
  QSize m_rowSize;
};

}  // namespace vostrel::gui
