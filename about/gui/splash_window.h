#pragma once
// The splash window ("SE", never seen: it has no frame): the circular
// picture, in the middle of the screen and above every other window from the
// moment it is made, shaped to the picture without its white background
// (about/splash_shape.h). Shown at start, it fades out after one second and
// closes one second later. It takes no input and never takes the focus, so
// the main window can be used while it shows.

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include "about/splash_fade.h"

namespace vostrel {

class SplashWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 130;
  static constexpr int kHeight = 127;
  static constexpr const char* kCaption = "SE";
  static constexpr const char* kPicture = ":/vostrel/splash.png";

  // Made hidden.
  explicit SplashWindow(QWidget* parent = nullptr);

  // Shows the window as the program starts: fadeOut() a second later, and
  // closed a second after that.
  void showAtStart();

  // Starts the fade: opaque, then 10 less every 20 ms down to 0. Where the
  // platform cannot make a window translucent it stays opaque.
  void fadeOut();

  [[nodiscard]] const QImage& picture() const { return m_picture; }
  [[nodiscard]] int opacity() const { return m_fade.opacity(); }
  [[nodiscard]] bool fading() const { return m_fade.fading(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Closing ends the fade, finished or not.
  void closeEvent(QCloseEvent* event) override;

 private:
  void step();
  void showOpacity();

  QImage m_picture;
  SplashFade m_fade;
  QTimer m_fadeTimer;
  QTimer m_fadeStartTimer;
  QTimer m_closeTimer;
};

// The shape of `picture`: every pixel not cut out by the key rule.
[[nodiscard]] QRegion SplashShape(const QImage& picture);

}  // namespace vostrel
