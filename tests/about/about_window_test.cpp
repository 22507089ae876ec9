// The About box and the splash window, offscreen: their texts, places and
// looks, the greeting read once, the credit links, the splash's shape from
// the real picture and its fade.

#include <functional>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "about/gui/about_box.h"
#include "about/gui/splash_window.h"
#include "about/splash_shape.h"
#include "text/gui/tool_window.h"

namespace vostrel {
namespace {

// Finds the top-left corner that centres a width by height frame on the primary screen, using
// integer halves. A 175 x 297 frame on a 1920 x 1080 screen goes at (873, 392).
QPoint ScreenCentreFor(int width, int height) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  return {screen.width() / 2 - width / 2, screen.height() / 2 - height / 2};
}

// Counts the paint events of the object it filters.
class PaintCounter : public QObject {
 public:
  int count = 0;

 protected:
  // Returning false passes every event on to the watched object; the filter only counts.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Each test gets a fresh, hidden box whose link handler records the URLs it would open in opened,
// so no browser is started.
class AboutBoxTest : public ::testing::Test {
 protected:
  template <class T>
  T* find(const char* name) {
    T* widget = box.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Opens the box modally, runs `act` inside it; `act` closes it or the test does.
  void whileOpen(const std::function<void()>& act) {
    // A zero-delay single shot fires once exec has started the dialog's own event loop, so act
    // runs while the box is modal. The close after act ends exec if act has not.
    QTimer::singleShot(0, &box, [&] {
      act();
      box.close();
    });
    box.exec();
  }

  std::vector<QUrl> opened;
  // The third argument stands in for opening a site, pushing each requested URL onto opened.
  AboutBox box{gui::WindowFont(), nullptr, [this](const QUrl& site) { opened.push_back(site); }};
};

TEST_F(AboutBoxTest, IsAFixedModalToolWindowInTheMiddleOfTheScreen) {
  EXPECT_EQ(box.windowTitle(), QStringLiteral(" About"));
  const Qt::WindowFlags flags = box.windowFlags();
  // Masking keeps only the window type, which must be exactly Tool rather than merely sharing
  // Tool's bits.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
  EXPECT_TRUE(box.isModal());
  EXPECT_FALSE(box.isVisible()) << "created hidden";
  EXPECT_EQ(box.minimumSize(), box.maximumSize());
  EXPECT_EQ(box.size(), QSize(169, 275)) << "175 x 297 outside, less a tool window's frame";
  EXPECT_EQ(box.pos(), ScreenCentreFor(175, 297));
  // The box's background takes the button colour rather than the usual window colour.
  EXPECT_EQ(box.palette().color(QPalette::Window), box.palette().color(QPalette::Button));
  EXPECT_EQ(QFontMetrics(box.font()).height(), 14);
}

TEST_F(AboutBoxTest, ControlsSitInTheirPlacesWithTheirTextsAndFonts) {
  // startUp gives the greeting its login; without it the greeting label would hold no name.
  box.startUp("anna");
  struct Control {
    const char* name;
    QPoint place;
    QString text;
    int cellHeight;  // of the control's font
    bool bold;
  };
  // The support link shows only the site's host, so the expected text is built from the same URL.
  const QString site = AboutBox::SupportSite().host();
  const Control controls[] = {
      {"greetingLabel", {45, 15}, QStringLiteral("Привет anna"), 14, false},
      {"versionLabel", {50, 40}, QStringLiteral("Версия: ") + QStringLiteral(VOSTREL_VERSION), 14, false},
      {"titleLabel", {20, 80}, QStringLiteral("Vostrel"), 16, true},
      {"authorLink", {35, 175}, QStringLiteral("Команда Vostrel"), 16, true},
      {"supportLink", {10, 210}, QStringLiteral("Сайт: ") + site, 14, false},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* label = find<QLabel>(c.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), c.place);
    EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(QFontMetrics(label->font()).height(), c.cellHeight);
    EXPECT_EQ(label->font().bold(), c.bold);
    EXPECT_LE(label->geometry().right(), box.width()) << "the text fits in the box";
    // The title is left out of the size check because it is drawn turned, so its size is not that
    // of its text.
    if (c.name != std::string("titleLabel")) {
      EXPECT_EQ(label->size(), label->sizeHint()) << "sized to its text";
    }
  }
  EXPECT_FALSE(site.isEmpty());
  auto* ok = find<QPushButton>("okButton");
  EXPECT_EQ(ok->geometry(), QRect(55, 240, 55, 20));
  EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
}

TEST_F(AboutBoxTest, TheTitleRisesTwentyDegreesWithANavyShadowAndLetsTheMousePass) {
  auto* title = find<QLabel>("titleLabel");
  const QFontMetrics metrics(title->font());
  // The width of the text as if it were drawn level, used to bound the turned label.
  const int width = metrics.horizontalAdvance(title->text());
  EXPECT_TRUE(title->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Turned by 20 degrees: not as wide as the text beside its height, and
  // higher than a line by a third of the text's width.
  EXPECT_LT(title->width(), width + metrics.height());
  EXPECT_GT(title->height(), metrics.height() + width / 3);

  const QImage picture = title->grab().toImage();
  int black = 0;
  int navy = 0;
  // Only exact black and exact navy pixels are counted; any other shade counts as neither, hence
  // the loose lower bounds.
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor colour = picture.pixelColor(x, y);
      if (colour == Qt::black) ++black;
      if (colour == QColor(0, 0, 128)) ++navy;
    }
  }
  EXPECT_GT(black, 20);
  EXPECT_GT(navy, 5) << "the shadow shows beside the letters";
  // Rising to the right: the letters' ink starts lower on the left than on the right.
  const auto inkTop = [&](int left, int right) {
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = left; x < right; ++x) {
        if (picture.pixelColor(x, y) == Qt::black) return y;
      }
    }
    return picture.height();
  };
  // A larger top row in the left third means the ink starts lower there than in the right third.
  EXPECT_GT(inkTop(0, picture.width() / 3), inkTop(2 * picture.width() / 3, picture.width()));
}

TEST_F(AboutBoxTest, CreditLinksTurnMaroonUnderTheMouseAndOpenTheirSites) {
  const struct {
    const char* name;
    QUrl site;
  } links[] = {{"authorLink", AboutBox::AuthorSite()}, {"supportLink", AboutBox::SupportSite()}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    auto* label = find<QLabel>(link.name);
    EXPECT_TRUE(link.site.isValid());
    EXPECT_TRUE(link.site.scheme().startsWith(QLatin1String("http")));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Enter and Leave events are sent directly, with no real cursor, so only the colour swap is
    // under test.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));

    opened.clear();
    // (3, 3) lies inside the label, so the click lands on it.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(opened, std::vector<QUrl>{link.site});
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_EQ(opened.size(), 1u) << "only the left button opens";
  }
}

TEST_F(AboutBoxTest, OkClosesItAndTheGreetingStaysAsReadAtStart) {
  box.startUp("anna");
  bool shown = false;
  // This is checked from inside the dialog's own loop, while exec is still running, which is when
  // the box should be the active modal widget.
  whileOpen([&] {
    shown = box.isVisible() && QApplication::activeModalWidget() == &box;
    find<QPushButton>("okButton")->click();
  });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), QDialog::Accepted);

  // Opened again: the same texts; nothing reads the login again.
  QString greeting;
  whileOpen([&] { greeting = find<QLabel>("greetingLabel")->text(); });
  EXPECT_EQ(greeting, QStringLiteral("Привет anna"));
  EXPECT_FALSE(box.isVisible()) << "the close box hides it too";
}

TEST(SplashWindowTest, IsAFramelessTopMostWindowInTheMiddleOfTheScreenThatTakesNoFocus) {
  SplashWindow splash;
  // The window's title, checked as set even though the frame is hidden.
  EXPECT_EQ(splash.windowTitle(), QStringLiteral("SE"));
  const Qt::WindowFlags flags = splash.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(splash.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(splash.size(), QSize(130, 127));
  EXPECT_EQ(splash.minimumSize(), splash.maximumSize());
  EXPECT_EQ(splash.pos(), ScreenCentreFor(130, 127));
  EXPECT_EQ(splash.opacity(), 255);
  EXPECT_FALSE(splash.fading());
}

TEST(SplashWindowTest, ItsShapeIsTheEmblemWithoutTheWhiteAround) {
  SplashWindow splash;
  const QImage& picture = splash.picture();
  // The picture is 128 by 128 and opaque, so the cut has to be made by colour, not by alpha.
  ASSERT_EQ(picture.size(), QSize(128, 128));
  EXPECT_FALSE(picture.hasAlphaChannel()) << "a picture with a background of its own";
  EXPECT_FALSE(picture.allGray());

  const QRegion shape = splash.mask();
  EXPECT_EQ(shape, SplashShape(picture));
  for (const QPoint corner : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 127), QPoint(127, 127), QPoint(5, 5)}) {
    // The trace packs x and y into one number: (127, 0) shows as 127000.
    SCOPED_TRACE(corner.x() * 1000 + corner.y());
    EXPECT_TRUE(IsCutOut(picture.pixel(corner)));
    EXPECT_FALSE(shape.contains(corner)) << "the white corners are cut out";
  }
  for (const QPoint inside : {QPoint(64, 64), QPoint(64, 8), QPoint(8, 64), QPoint(120, 64), QPoint(64, 120)}) {
    SCOPED_TRACE(inside.x() * 1000 + inside.y());
    EXPECT_TRUE(shape.contains(inside)) << "the emblem is kept";
  }
  // A disc: one run per row, about as wide as the emblem at its middle and
  // nothing outside the picture (the window is two pixels wider).
  const QRect bounds = shape.boundingRect();
  EXPECT_GE(bounds.width(), 120);
  EXPECT_LE(bounds.right(), 127);
  // The window is 127 rows tall, one fewer than the picture, so the shape must stop at row 126.
  EXPECT_LE(bounds.bottom(), 126);
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  // The picture is converted to RGB32 first so that each pixel is one 32-bit word. A 128-pixel row
  // is then exactly 128 words, the layout ShapeRuns walks.
  const auto runs = ShapeRuns({reinterpret_cast<const std::uint32_t*>(rgb.constBits()), 128u * 128u}, 128);
  // ShapeRuns lists runs row by row, so comparing neighbours is enough to find a row with two
  // runs.
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_NE(runs[i].top, runs[i - 1].top) << "one run per row";
  // The first run starts within the top six rows and the last lies below row 121, so the disc
  // fills nearly the whole height.
  EXPECT_LT(runs.front().top, 6);
  EXPECT_GT(runs.back().top, 121);
}

// qWaitFor polls while processing events, so the fade's timer keeps running. Twenty-six steps of
// 20 ms take about 520 ms, well inside the 5000 ms limit.
TEST(SplashWindowTest, FadesOutInTwentySixStepsOfTwentyMilliseconds) {
  SplashWindow splash;
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  // Each step repaints the window: under X11 that is what sends the new
  // opacity to the display server.
  PaintCounter paints;
  splash.installEventFilter(&paints);
  splash.fadeOut();
  EXPECT_TRUE(splash.fading());
  EXPECT_EQ(splash.windowOpacity(), 1.0);
  // Every step sets the window's opacity (the count of steps is the core's).
  std::vector<double> steps;
  double last = splash.windowOpacity();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Only changes are recorded, because polling may see one opacity several times or miss a
        // step. steps is therefore checked as falling, not counted.
        if (splash.windowOpacity() != last) {
          last = splash.windowOpacity();
          steps.push_back(last);
        }
        return !splash.fading();
      },
      5000));
  EXPECT_EQ(splash.opacity(), 0);
  EXPECT_EQ(splash.windowOpacity(), 0.0);
  EXPECT_GE(steps.size(), 2u);
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i], steps[i - 1]);
  // At least two paints show that the steps repaint the window.
  EXPECT_GE(paints.count, 2);
  EXPECT_TRUE(splash.isVisible()) << "fading does not close it";
  splash.close();
  EXPECT_FALSE(splash.isVisible());
}

TEST(SplashWindowTest, ClosingEndsTheFadeWhereItIs) {
  SplashWindow splash;
  splash.show();
  splash.fadeOut();
  // 70 ms is about three steps of 20 ms, so the fade is under way but far from done.
  QTest::qWait(70);
  splash.close();
  const int opacity = splash.opacity();
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.fading());
  EXPECT_LT(opacity, 255);
  EXPECT_GT(opacity, 0);
  // If the timer were still running, 60 ms more would bring about three more steps.
  QTest::qWait(60);
  EXPECT_EQ(splash.opacity(), opacity) << "no step after closing";
}

}  // namespace
}  // namespace vostrel
