#include "about/gui/splash_window.h"

#include <cstdint>
#include <span>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "about/splash_shape.h"
#include "text/gui/qt_text.h"
#include "text/gui/tool_window.h"

// Resources of a static library are linked in only when named.
static void InitPictures() { Q_INIT_RESOURCE(vostrel); }

namespace vostrel {

QRegion SplashShape(const QImage& picture) {
  // 0xAARRGGBB per pixel, rows without padding at 32 bits a pixel.
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  const std::span<const std::uint32_t> all(reinterpret_cast<const std::uint32_t*>(pixels.constBits()),
                                           static_cast<std::size_t>(pixels.width()) *
                                               static_cast<std::size_t>(pixels.height()));
  QRegion shape;
  for (const ShapeRun& run : ShapeRuns(all, pixels.width())) shape += QRect(run.left, run.top, run.width, 1);
  return shape;
}

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
  InitPictures();
  setObjectName(QStringLiteral("splashWindow"));
  setWindowTitle(gui::Utf8(kCaption));
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kWidth, kHeight);
  m_picture = QImage(QString::fromLatin1(kPicture));
  setMask(SplashShape(m_picture));
  gui::MoveToScreenCentre(*this, kWidth, kHeight);
  new gui::ScreenKeeper(*this);

  m_fadeTimer.setInterval(SplashFade::kStepMilliseconds);
  connect(&m_fadeTimer, &QTimer::timeout, this, &SplashWindow::step);

  constexpr int kShowStep = 1000;
  // Precise: a coarse timer may fire up to 5 % early, the fade before its second.
  for (QTimer* timer : {&m_fadeStartTimer, &m_closeTimer}) {
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    timer->setInterval(kShowStep);
  }
  connect(&m_fadeStartTimer, &QTimer::timeout, this, [this] {
    fadeOut();
    m_closeTimer.start();
  });
  connect(&m_closeTimer, &QTimer::timeout, this, &QWidget::close);
}

void SplashWindow::showAtStart() {
  show();
  m_fadeStartTimer.start();
}

void SplashWindow::fadeOut() {
  m_fade.start();
  showOpacity();
  m_fadeTimer.start();
}

void SplashWindow::step() {
  if (!m_fade.step()) m_fadeTimer.stop();
  showOpacity();
}

void SplashWindow::showOpacity() {
  setWindowOpacity(m_fade.opacity() / double{SplashFade::kOpaque});
  // Under X11 Qt hands the new opacity to the display server only when it
  // next flushes its requests, which a repaint does; without one the fade
  // would wait for some other event.
  update();
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, m_picture);
}

void SplashWindow::closeEvent(QCloseEvent* event) {
  m_fadeStartTimer.stop();
  m_closeTimer.stop();
  m_fadeTimer.stop();
  m_fade.stop();
  QWidget::closeEvent(event);
}

}  // namespace vostrel
