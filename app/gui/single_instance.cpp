/*
 * Keeps one listening instance: the constructor tries to reach a server of that name and, if one
 * answers within kWaitMilliseconds, sends it the command line joined by kSeparator and stops.
 * Otherwise it listens, and accept reads each later instance's message, splits it on the same
 * separator and emits commandLineReceived.
 */
#include "app/gui/single_instance.h"

#include <QLocalSocket>

namespace vostrel::gui {

namespace {

constexpr int kWaitMilliseconds = 300;
constexpr char kSeparator = '\0';

}  // namespace

SingleInstance::SingleInstance(const QString& name, const QStringList& commandLine, QObject* parent)
    : QObject(parent) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (socket.waitForConnected(kWaitMilliseconds)) {
    socket.write(commandLine.join(QLatin1Char(kSeparator)).toUtf8());
    socket.waitForBytesWritten(kWaitMilliseconds);
    socket.disconnectFromServer();
    return;
  }
  // Nobody answered: a socket left behind by an instance that ended abnormally
  // would keep us from listening.
  QLocalServer::removeServer(name);
  if (m_server.listen(name)) connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    const auto received = [this, socket] {
      const QByteArray data = socket->readAll();
      socket->deleteLater();
      emit commandLineReceived(QString::fromUtf8(data).split(QLatin1Char(kSeparator)));
    };
    // Reading only once the sender has disconnected lets readAll get the whole message.
    if (socket->state() == QLocalSocket::UnconnectedState) {
      received();
    } else {
      connect(socket, &QLocalSocket::disconnected, this, received);
    }
  }
}

}  // namespace vostrel::gui
