#include "editor/gui/plugin_editor.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QHideEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/lint_words.h"
#include "text/gui/qt_text.h"
#include "text/gui/tool_window.h"
#include "text/plugin_keys.h"

namespace vostrel {

using gui::ToPath;
using gui::Utf8;

namespace {

// Positions in the client area.
constexpr int kLabelLeft = 5;
constexpr int kLabelHeight = 17;
constexpr int kFieldLeft = 85;
constexpr int kFieldWidth = 220;
constexpr int kFieldHeight = 20;
constexpr int kRowStep = 25;
constexpr int kMultiLeft = 10;
constexpr int kMultiTop = 240;
constexpr int kButtonLeft = 145;
constexpr int kButtonTop = 235;
// How far the check box and the button move down with the second change.
constexpr int kMultiShift = 125;

int LabelTop(int row) { return row == 1 ? 5 : kRowStep * row - 15; }
int FieldTop(int row) { return kRowStep * row - 20; }

// The labels' places were measured with a narrower face than the stand-ins
// this system may have: a label that would run under its field gets a
// smaller size of the same face instead.
void FitBeforeField(QLabel& label) {
  QFont font = label.font();
  const int room = kFieldLeft - kLabelLeft - 2;
  while (QFontMetrics(font).horizontalAdvance(label.text()) > room && font.pixelSize() > 8) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  if (font != label.font()) label.setFont(font);
}

// The caret counted in characters, as the input rule counts it.
int CharacterCaret(const QString& text, int position) {
  return static_cast<int>(QStringView(text).left(position).toUcs4().size());
}

}  // namespace

PluginEditor::PluginEditor(SaveDialogs& dialogs, const QFont& font, QWidget* parent)
    : QWidget(parent, gui::kToolWindowFlags),
      m_dialogs(dialogs),
      m_saveName(Utf8(editor_text::kFirstName)) {
  setObjectName(QStringLiteral("pluginEditor"));
  gui::SetUpToolWindow(*this, Utf8(editor_text::kCaption), font);

  for (std::size_t i = 0; i < kEditorRows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    auto* label = new QLabel(Utf8(kEditorRows[i].label), this);
    label->setObjectName(QStringLiteral("editorLabel%1").arg(row));
    FitBeforeField(*label);
    label->setGeometry(kLabelLeft, LabelTop(row), label->sizeHint().width(), kLabelHeight);
    m_labels[i] = label;

    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("editorField%1").arg(row));
    field->setGeometry(kFieldLeft, FieldTop(row), kFieldWidth, kFieldHeight);
    m_fields[i] = field;
    if (kEditorRows[i].hex) {
      connect(field, &QLineEdit::textChanged, this, [this, i](const QString& text) { hexTextChanged(i, text); });
    }
  }

  m_multiBox = new QCheckBox(Utf8(kMultiKey.label), this);
  m_multiBox->setObjectName(QStringLiteral("multiBox"));
  m_multiBox->setToolTip(Utf8(editor_text::kMultiTip));
  m_multiBox->setGeometry(kMultiLeft, kMultiTop, 55, 20);
  connect(m_multiBox, &QCheckBox::toggled, this, [this] { applyLayout(); });

  m_createButton = new QPushButton(Utf8(editor_text::kCreate), this);
  m_createButton->setObjectName(QStringLiteral("createButton"));
  m_createButton->setGeometry(kButtonLeft, kButtonTop, 75, 30);
  m_createButton->setAutoDefault(false);
  connect(m_createButton, &QPushButton::clicked, this, &PluginEditor::create);

  applyLayout();
  gui::MoveToScreenCentre(*this, kWidth, kHeight);
}

void PluginEditor::applyLayout() {
  const bool second = m_multiBox->isChecked();
  setFixedSize(kFrame.clientSize(kWidth, second ? kMultiHeight : kHeight));
  const int shift = second ? kMultiShift : 0;
  m_multiBox->move(kMultiLeft, kMultiTop + shift);
  m_createButton->move(kButtonLeft, kButtonTop + shift);
  for (std::size_t i = kFirstSecondChangeRow; i < kEditorRows.size(); ++i) {
    m_labels[i]->setVisible(second);
    m_fields[i]->setVisible(second);
  }
}

void PluginEditor::hexTextChanged(std::size_t row, const QString& text) {
  if (m_restoring) return;
  QLineEdit* field = m_fields[row];
  const HexInput input =
      CheckHexInput(m_lastGood[row], {text.toStdString(), CharacterCaret(text, field->cursorPosition())});
  m_lastGood[row] = input.lastGood;
  const QString shown = Utf8(input.shown.text);
  if (shown == text) return;
  // The refused text is replaced by the last good one; that change is not
  // checked again.
  m_restoring = true;
  field->setText(shown);
  field->setCursorPosition(input.shown.caret);
  m_restoring = false;
}

bool PluginEditor::multi() const { return m_multiBox->isChecked(); }

EditorTexts PluginEditor::texts() const {
  EditorTexts result;
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = m_fields[i]->text().toStdString();
  return result;
}

void PluginEditor::open() {
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(this, &PluginEditor::hidden, &loop, &QEventLoop::quit);
  show();
  raise();
  activateWindow();
  loop.exec();
}

void PluginEditor::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) emit hidden();
}

void PluginEditor::showFindings() {
  const std::vector<LintFinding> findings = LintPlugin(PluginFileUtf8(texts(), multi()));
  if (findings.empty()) return;
  std::string text = editor_text::kFindings;
  for (const LintFinding& finding : findings) text += '\n' + LintFindingLineRu(finding);
  m_dialogs.showMessage(text, editor_text::kFindingsCaption, BoxIcon::Warning);
}

void PluginEditor::create() {
  showFindings();
  const std::optional<QString> path =
      ChooseSaveTarget(m_dialogs, Utf8(editor_text::kSaveTitle), Utf8(editor_text::kFilter), m_saveName);
  m_saveName = path.value_or(QString());
  if (!path) return;
  std::error_code error;
  const std::string problem = WritePluginFile(ToPath(*path), texts(), multi(), &error);
  if (!problem.empty()) {
    ShowSaveFailure(m_dialogs, editor_text::kNotSaved, *path, problem, error, editor_text::kNotSavedCaption);
  }
}

}  // namespace vostrel
