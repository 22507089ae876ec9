/*
 * Builds the modal About dialog from plain QLabel children placed at fixed positions, with no
 * layout: two empty labels that startUp fills later, a title drawn at an angle over its shadow,
 * two credit links and an Ok button that accepts. Both links call the same UrlOpener, which falls
 * back to the desktop's URL handler when none is given. The constructor must run before startUp,
 * which writes into the labels it creates. Because nothing lays the children out, each label is
 * sized by adjustSize once its text is set.
 */
#include "about/gui/about_box.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "text/gui/qt_text.h"
#include "text/gui/tool_window.h"

namespace vostrel {

using gui::Utf8;

namespace {

// Arial where it exists, else its metric twin; a font of size N has a
// character cell N + 6 pixels high. Qt's text is Unicode, so the Cyrillic
// character set the title asks for needs no setting here.
QFont Arial(int size, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(size + 4);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// Works on a copy of the palette and sets it back; WindowText is the role a QLabel draws its text
// in, so only the text colour changes.
void SetTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  widget.setPalette(palette);
}

// The title: drawn rising at an angle, its shadow first, straight down and
// to the right of it. Sized to the turned text with its shadow; the mouse
// passes through it.
class TurnedTitle final : public QLabel {
 public:
  TurnedTitle(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(Arial(10, true));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetrics metrics(font());
    const double angle = AboutBox::kTitleAngle * std::numbers::pi / 180.0;
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    // m_rise is how far the far end of the turned text climbs. The fixed size is the bounding box
    // of a width x height rectangle turned by the angle, plus the shadow offset. At 20 degrees,
    // text 60 wide and 16 high gives a rise of about 20.5 and a size of ceil(56.4 + 5.5) + 2 = 64
    // by ceil(20.5 + 15.0) + 2 = 38.
    m_rise = width * std::sin(angle);
    setFixedSize(static_cast<int>(std::ceil(width * std::cos(angle) + height * std::sin(angle))) + AboutBox::kShadowDepth,
                 static_cast<int>(std::ceil(m_rise + height * std::cos(angle))) + AboutBox::kShadowDepth);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setFont(font());
    const QRect line(0, 0, fontMetrics().horizontalAdvance(text()), fontMetrics().height());
    // The shadow is drawn first so the black text lands on top of it. Each pass starts m_rise down
    // so the turned text stays inside the label, and the shadow sits kShadowDepth further right
    // and down.
    for (const auto& [offset, colour] : {std::pair{AboutBox::kShadowDepth, AboutBox::kShadow},
                                         std::pair{0, QColor(Qt::black)}}) {
      painter.save();
      painter.translate(offset, m_rise + offset);
      // QPainter turns clockwise for positive angles, so the negative angle makes the text rise to
      // the right.
      painter.rotate(-AboutBox::kTitleAngle);
      painter.setPen(colour);
      painter.drawText(line, Qt::AlignLeft | Qt::AlignTop, text());
      painter.restore();
    }
  }

 private:
  double m_rise = 0;
};

// A credit: black text that turns maroon while the mouse is over it; a click
// opens its site.
class CreditLink final : public QLabel {
 public:
  CreditLink(const QString& text, QFont font, QUrl site, AboutBox::UrlOpener open, QWidget* parent)
      : QLabel(text, parent), m_site(std::move(site)), m_open(std::move(open)) {
    setFont(font);
    SetTextColour(*this, Qt::black);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_site.toString());
    adjustSize();
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    SetTextColour(*this, AboutBox::kHover);
    QLabel::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    SetTextColour(*this, Qt::black);
    QLabel::leaveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The site opens only when the left button is released inside the label, so pressing and then
    // dragging off it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_open(m_site);
    QLabel::mouseReleaseEvent(event);
  }

 private:
  QUrl m_site;
  AboutBox::UrlOpener m_open;
};

// Parented to `parent`, so the dialog owns the label and deletes it; the label stays empty until
// its text is set.
QLabel* Label(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  return label;
}

}  // namespace


QUrl AboutBox::AuthorSite() { return QUrl(QStringLiteral(VOSTREL_HOMEPAGE)); }

QUrl AboutBox::SupportSite() { return QUrl(QStringLiteral(VOSTREL_SUPPORT_URL)); }

AboutBox::AboutBox(const QFont& font, QWidget* parent, UrlOpener openUrl) : QDialog(parent, gui::kToolWindowFlags) {
  // An empty opener is replaced here, so both links always hold a callable.
  if (!openUrl) openUrl = [](const QUrl& site) { QDesktopServices::openUrl(site); };
  setObjectName(QStringLiteral("aboutBox"));
  gui::SetUpToolWindow(*this, Utf8(about_text::kCaption), font);
  setModal(true);
  // The widget is fixed to the client area, while centring uses the full 175 x 297 outer size.
  setFixedSize(ClientSize());
  gui::MoveToScreenCentre(*this, kWidth, kHeight);

  m_greeting = Label(this, "greetingLabel", 45, 15);
  m_version = Label(this, "versionLabel", 50, 40);

  auto* title = new TurnedTitle(Utf8(about_text::kTitle), this);
  title->setObjectName(QStringLiteral("titleLabel"));
  title->move(20, 80);

  auto* author = new CreditLink(Utf8(about_text::kAuthorCredit), Arial(10, true), AuthorSite(), openUrl, this);
  author->setObjectName(QStringLiteral("authorLink"));
  author->move(35, 175);

  // The link shows only the host of the support URL after the prefix, but a click opens the whole
  // URL.
  auto* support = new CreditLink(Utf8(about_text::kSupportPrefix) + SupportSite().host(), Arial(8, false),
                                 SupportSite(), openUrl, this);
  support->setObjectName(QStringLiteral("supportLink"));
  support->move(10, 210);

  auto* ok = new QPushButton(Utf8(about_text::kOk), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setGeometry(55, 240, 55, 20);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Each label is resized to its new text, since no layout does it.
void AboutBox::startUp(std::string_view loginName) {
  m_greeting->setText(Utf8(GreetingText(loginName)));
  m_greeting->adjustSize();
  m_version->setText(Utf8(VersionText()));
  m_version->adjustSize();
}

}  // namespace vostrel
