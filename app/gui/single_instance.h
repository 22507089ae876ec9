#pragma once
// The notice between instances of the program. The first instance listens on
// a local socket named after the program's identifier; an instance started
// while it runs hands it its command line and then runs on normally, without
// listening. The first instance takes no action on what it receives beyond
// raising commandLineReceived.

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace vostrel::gui {

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  SingleInstance(const QString& name, const QStringList& commandLine, QObject* parent = nullptr);

  // True when this instance listens, i.e. no other one answered at start.
  [[nodiscard]] bool isFirst() const { return m_server.isListening(); }

 signals:
  void commandLineReceived(const QStringList& commandLine);

 private:
  void accept();

  QLocalServer m_server;
};

}  // namespace vostrel::gui
