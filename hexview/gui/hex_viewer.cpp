#include "hexview/gui/hex_viewer.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>

#include "hexview/gui/hex_pane.h"
#include "hexview/gui/hex_scroll_bar.h"
#include "text/gui/tool_window.h"
#include "text/hex.h"

namespace vostrel {

namespace {

using namespace hexgeo;

constexpr int kTitleHeight = 20;
constexpr int kPaneTop = 22;
constexpr int kHexPaneLeft = 97;
constexpr int kTextPaneLeft = 499;
constexpr int kScrollBarLeft = 632;
constexpr int kScrollBarWidth = 20;
constexpr int kScrollBarHeight = 301;
constexpr int kStatusTop = kPaneTop + kPaneHeight;  // below the 14th row
constexpr int kStatusMinHeight = 20;

// Cell heights of the fonts, in pixels.
constexpr int kOffsetCell = 17;
constexpr int kCharacterCell = 16;
constexpr int kWindowCell = 14;

const QColor kBlockColour(255, 0, 0);

// A font whose character cell (ascent + descent) is `cellHeight` pixels high.
// Like the Windows font mapper, the em size is the cell height scaled by the
// face's em / (ascent + descent), rounded to whole pixels: Arial with a 17-pixel
// cell is drawn at 15 pixels. The families are tried in order, so a metric twin
// named second stands in where the first is not installed.
QFont CellFont(const QStringList& families, int cellHeight, QFont::Weight weight) {
  constexpr int kProbe = 100;
  QFont font;
  font.setFamilies(families);
  font.setWeight(weight);
  // Whole-pixel advances, as the Windows text renderer has them; with
  // fractional ones the hex column titles come out some pixels too wide.
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setPixelSize(kProbe);
  const QFontMetricsF probe(font);
  const qreal cellPerEm = (probe.ascent() + probe.descent()) / kProbe;
  font.setPixelSize(std::max(1, qRound(cellHeight / cellPerEm)));
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  return label;
}

}  // namespace

HexViewer::HexViewer(FirmwareImage& image, QWidget* parent)
    : QWidget(parent, gui::kToolWindowFlags),
      m_image(image),
      m_view(image) {
  setObjectName(QStringLiteral("hexViewer"));
  gui::SetUpToolWindow(
      *this, QStringLiteral("Hex Viewer"),
      CellFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")}, kWindowCell, QFont::Normal));

  m_fonts.offset = CellFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, kOffsetCell, QFont::Normal);
  // Arial Black has no free metric twin: the heaviest Arial-like face stands in.
  m_fonts.blockCell = CellFont({QStringLiteral("Arial Black"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
                               kOffsetCell, QFont::Black);
  m_fonts.character =
      CellFont({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, kCharacterCell, QFont::Normal);

  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const char digits[3] = {kHexDigits[value >> 4], kHexDigits[value & 0xF], '\0'};
    m_hexTexts[byte] = QString::fromLatin1(digits);
    m_charTexts[byte] = QString::fromStdString(ShownCharacter(byte));
  }

  // Column titles: black on white, not sized to their text.
  QPalette titlePalette = palette();
  titlePalette.setColor(QPalette::Window, Qt::white);
  titlePalette.setColor(QPalette::WindowText, Qt::black);
  const struct {
    const char* name;
    QString text;
    QRect place;
    Qt::Alignment alignment;
  } titles[] = {
      {"offsetTitle", QStringLiteral("Offset"), {0, 0, kOffsetPaneWidth, kTitleHeight}, Qt::AlignCenter},
      {"hexTitle",
       QStringLiteral("  0    1    2    3     4    5    6    7    8    9    A    B    C    D    E    F"),
       {kHexPaneLeft, 0, kHexPaneWidth, kTitleHeight},
       Qt::AlignLeft | Qt::AlignVCenter},
      {"textTitle", QString(21, QLatin1Char(' ')), {kTextPaneLeft, 0, kTextPaneWidth, kTitleHeight}, Qt::AlignCenter},
  };
  for (const auto& title : titles) {
    QLabel* label = MakeLabel(this, title.name, title.text, title.place);
    label->setFont(m_fonts.offset);
    label->setPalette(titlePalette);
    label->setAutoFillBackground(true);
    label->setAlignment(title.alignment);
  }

  m_offsetPane = new HexPane(kOffsetPaneWidth, kPaneHeight, this);
  m_offsetPane->setObjectName(QStringLiteral("offsetPane"));
  m_offsetPane->move(0, kPaneTop);
  m_hexPane = new HexPane(kHexPaneWidth, kPaneHeight, this);
  m_hexPane->setObjectName(QStringLiteral("hexPane"));
  m_hexPane->move(kHexPaneLeft, kPaneTop);
  m_textPane = new HexPane(kTextPaneWidth, kPaneHeight, this);
  m_textPane->setObjectName(QStringLiteral("textPane"));
  m_textPane->move(kTextPaneLeft, kPaneTop);

  m_scrollBar = new HexScrollBar(this);
  m_scrollBar->setObjectName(QStringLiteral("scrollBar"));
  m_scrollBar->setGeometry(kScrollBarLeft, 0, kScrollBarWidth, kScrollBarHeight);
  connect(m_scrollBar, &HexScrollBar::valueChanged, this, &HexViewer::onScrollChanged);

  // Status bar: four 150-pixel panels, then an empty part to the right edge.
  // The window is taller than the panes by the bar's height, so all 14 rows
  // stay visible above it.
  const int statusHeight = std::max(kStatusMinHeight, QFontMetrics(font()).height() + 6);
  const char* const statusNames[] = {"statusStart", "statusEnd", "statusSize", "statusPatched"};
  const char* const statusTexts[] = {kStartPrefix, kEndPrefix, kSizePrefix, kPatchedPrefix};
  for (std::size_t i = 0; i < m_status.size(); ++i) {
    const int left = static_cast<int>(i) * kStatusPanelWidth;
    m_status[i] = MakeLabel(this, statusNames[i], QString::fromLatin1(statusTexts[i]),
                            {left, kStatusTop, kStatusPanelWidth, statusHeight});
    m_status[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_status[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status[i]->setIndent(2);
  }

  setFixedSize(kClientWidth, kStatusTop + statusHeight);
  move(kLeft, kTop);
}

HexViewer::~HexViewer() = default;

int HexViewer::scrollMaximum() const { return static_cast<int>(m_image.SizeR().value_or(0) >> 4); }

void HexViewer::showWindow() {
  if (isHidden()) show();  // showEvent clears the panes and sets the range
  raise();
  activateWindow();
}

void HexViewer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window system re-showing it, not a change of state
  ClearView();
  m_scrollBar->setMaximum(scrollMaximum());
}

void HexViewer::doShowBlock(const HexBlock& block) {
  showWindow();
  ClearView();
  m_status[0]->setText(QString::fromLatin1(kStartPrefix) + QString::fromStdString(block.startText));
  m_status[1]->setText(QString::fromLatin1(kEndPrefix) + QString::fromStdString(block.endText));
  m_status[2]->setText(QString::fromLatin1(kSizePrefix) + QString::fromStdString(block.sizeText) +
                       QStringLiteral(" bytes"));
  m_status[3]->setText(QString::fromLatin1(kPatchedPrefix) + QString::fromStdString(block.patchedText));
  DrawBlockView(block.offset, block.bytes);
}

void HexViewer::doShowStart() {
  showWindow();
  m_scrollBar->setMaximum(scrollMaximum());
  ClearView();
  setScrollGuarded(0);
  DrawPlainView(0);
}

void HexViewer::doHide() { hide(); }

void HexViewer::setScrollGuarded(int p) {
  m_scrollGuard = true;
  m_scrollBar->setValue(p);
  m_scrollGuard = false;
}

void HexViewer::onScrollChanged(int p) {
  if (m_scrollGuard) return;
  ClearView();
  DrawPlainView(p);
}

void HexViewer::ClearView() {
  m_view.ClearView();
  m_offsetPane->clear();
  m_hexPane->clear();
  m_textPane->clear();
}

void HexViewer::DrawBlockView(std::uint32_t offset, const std::string& bytes) {
  const std::uint32_t firstRow = m_view.DrawBlockView(offset, bytes);
  setScrollGuarded(static_cast<int>(std::min<std::uint32_t>(firstRow, static_cast<std::uint32_t>(scrollMaximum()))));
  paintView();
}

void HexViewer::DrawPlainView(int p) {
  m_view.DrawPlainView(static_cast<std::uint32_t>(std::max(0, p)));
  paintView();
}

void HexViewer::paintView() {
  // Text is placed by the top of its character cell; QPainter wants the
  // baseline, one ascent lower.
  {
    QPainter painter(&m_offsetPane->picture());
    painter.setFont(m_fonts.offset);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(m_fonts.offset).ascent();
    for (const OffsetCell& cell : m_view.offsets())
      painter.drawText(cell.x, cell.y + ascent, QString::fromLatin1(cell.text.data(), static_cast<qsizetype>(cell.text.size())));
  }
  {
    QPainter painter(&m_hexPane->picture());
    painter.setFont(m_fonts.offset);
    painter.setPen(Qt::black);
    int ascent = QFontMetrics(m_fonts.offset).ascent();
    for (const ByteCell& cell : m_view.cells())
      if (!cell.block) painter.drawText(cell.hexX, cell.y + ascent, m_hexTexts[cell.value]);
    painter.setFont(m_fonts.blockCell);
    painter.setPen(kBlockColour);
    ascent = QFontMetrics(m_fonts.blockCell).ascent();
    for (const ByteCell& cell : m_view.cells())
      if (cell.block) painter.drawText(cell.hexX, cell.y + ascent, QString::fromStdString(cell.hex));
  }
  {
    QPainter painter(&m_textPane->picture());
    painter.setFont(m_fonts.character);
    const int ascent = QFontMetrics(m_fonts.character).ascent();
    painter.setPen(Qt::black);
    for (const ByteCell& cell : m_view.cells())
      if (!cell.block) painter.drawText(cell.textX, cell.y + ascent, m_charTexts[cell.value]);
    painter.setPen(kBlockColour);
    for (const ByteCell& cell : m_view.cells())
      if (cell.block) painter.drawText(cell.textX, cell.y + ascent, m_charTexts[cell.value]);
  }
  m_offsetPane->update();
  m_hexPane->update();
  m_textPane->update();
}

}  // namespace vostrel
