/*
 * A Qt tool window for writing a plugin by hand: one labelled line edit per kEditorRows entry, a
 * check box that shows the rows of a second change, and buttons to create and open a plugin file.
 * Hex rows are filtered as they are typed, by CheckHexInput against a last good text kept per row,
 * and m_restoring keeps the editor's own setText calls out of that filter. create lints the typed
 * texts, asks for a target and saves; openPlugin and makeFromTwoFirmwares both end in showPlugin,
 * which fills the fields and keeps the plugin's kept changes for later saves. open shows the
 * window application-modal and waits until it is hidden.
 */
#include "editor/gui/plugin_editor.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHideEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/lint_words.h"
#include "platform/atomic_file.h"
#include "text/file_problem.h"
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
constexpr int kOpenButtonLeft = 230;
constexpr int kButtonTop = 235;
// How far the check box and the button move down with the second change.
constexpr int kMultiShift = 125;

// From row 2 on, labels sit 5 pixels below their fields: row 2 gives label 35 and field 30, while
// row 1 gives 5 for both.
int LabelTop(int row) { return row == 1 ? 5 : kRowStep * row - 15; }
int FieldTop(int row) { return kRowStep * row - 20; }

// The labels' places were measured with a narrower face than the stand-ins
// this system may have: a label that would run under its field gets a
// smaller size of the same face instead.
void FitBeforeField(QLabel& label) {
  QFont font = label.font();
  // Room is 85 - 5 - 2 = 78 pixels. The size drops one pixel at a time, down to 8. A font sized in
  // points reports a pixelSize of -1 and is left as it is.
  const int room = kFieldLeft - kLabelLeft - 2;
  while (QFontMetrics(font).horizontalAdvance(label.text()) > room && font.pixelSize() > 8) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  if (font != label.font()) label.setFont(font);
}

// The caret counted in characters, as the input rule counts it.
int CharacterCaret(const QString& text, int position) {
  // QString positions count UTF-16 units, while toUcs4 counts code points. So a caret after "a"
  // and then a character outside the BMP is position 3 but character 2.
  return static_cast<int>(QStringView(text).left(position).toUcs4().size());
}

// Why a file was not read, in Russian.
std::string ReadReason(ReadStatus status) {
  switch (status) {
    case ReadStatus::Read:
      break;
    case ReadStatus::NotFound:
      return "Файл не найден";
    case ReadStatus::Folder:
      return "Это папка, а не файл";
    case ReadStatus::NotRegularFile:
      return "Это не обычный файл";
    case ReadStatus::CannotRead:
      return "Нет прав на чтение файла";
    case ReadStatus::TooLarge:
      return "Файл больше " + std::to_string(PluginFile::kLargestFile >> 20) + " МБ, предела для файла плагина";
    case ReadStatus::NoMemory:
      return "Недостаточно памяти, чтобы прочитать файл";
    case ReadStatus::IoError:
      return "Ошибка чтения файла";
  }
  // Read is not a reason; it, and any value outside the enumerators, falls through to this general
  // text.
  return "Файл не прочитан";
}

// Paths in the diff messages use the system's own separators.
std::string Shown(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// What diff refused or where it failed, in Russian, naming the firmware.
std::string DiffRefusal(const DiffResult& result, const QString& originalPath, const QString& patchedPath) {
  const std::string original = Shown(originalPath);
  const std::string patched = Shown(patchedPath);
  // The file the status blames, used by the cases that name a single file.
  const std::string& named = result.file == DiffFile::Original ? original : patched;
  switch (result.status) {
    case DiffStatus::Identical:
      return original + " и " + patched + " одинаковы: изменений нет";
    case DiffStatus::Shorter:
      return patched + " короче, чем " + original + " (" + std::to_string(result.patchedSize) + " байт, а не " +
             std::to_string(result.originalSize) + "): плагин не может укоротить прошивку";
    case DiffStatus::GrowsTooFar:
      return patched + " длиннее, чем " + original + ", на " +
             std::to_string(result.patchedSize - result.originalSize) + " байт: плагин удлиняет прошивку не больше чем на " +
             std::to_string(ImageDiff::kLongestGrowth) + " байта (его последнее изменение начинается внутри прошивки)";
    case DiffStatus::Empty:
      return original + " пуст: изменения плагина начинаются внутри прошивки";
    case DiffStatus::TooLarge:
      return named + ": 4 ГБ или больше, такую прошивку патч не загружает";
    case DiffStatus::CannotOpen:
      return named + ": " + ReadReason(result.read);
    case DiffStatus::PluginTooLarge:
      return "Плагин вышел бы больше " + std::to_string(PluginFile::kLargestFile >> 20) +
             " МБ, предела для файла плагина: прошивки различаются слишком во многом";
    case DiffStatus::ReadFailed:
      // A read failure without an error code means the file ran short, and the text says it became
      // shorter.
      return named + ": " + (result.error ? ExplainFileProblem(result.error) : std::string("файл стал короче"));
    case DiffStatus::Changed:
      return named + " изменился, пока его читали";
    case DiffStatus::Ok:
    // Statuses without a message here give an empty string.
    case DiffStatus::NotOneLine:
    case DiffStatus::TargetIsInput:  // the editor saves the plugin itself
    case DiffStatus::NotSaved:
      break;
  }
  return {};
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
    // The width is measured after FitBeforeField, so a shrunk font gives a narrower label.
    label->setGeometry(kLabelLeft, LabelTop(row), label->sizeHint().width(), kLabelHeight);
    m_labels[i] = label;

    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("editorField%1").arg(row));
    field->setGeometry(kFieldLeft, FieldTop(row), kFieldWidth, kFieldHeight);
    m_fields[i] = field;
    if (kEditorRows[i].hex) {
      // Only hex rows are filtered; i is captured by value, so each lambda keeps its own row.
      connect(field, &QLineEdit::textChanged, this, [this, i](const QString& text) { hexTextChanged(i, text); });
    }
  }

  m_multiBox = new QCheckBox(Utf8(kMultiKey.label), this);
  m_multiBox->setObjectName(QStringLiteral("multiBox"));
  m_multiBox->setToolTip(Utf8(editor_text::kMultiTip));
  m_multiBox->setGeometry(kMultiLeft, kMultiTop, 55, 20);
  // Toggling re-runs applyLayout, which resizes the window and shows or hides the second change.
  connect(m_multiBox, &QCheckBox::toggled, this, [this] { applyLayout(); });

  m_createButton = new QPushButton(Utf8(editor_text::kCreate), this);
  m_createButton->setObjectName(QStringLiteral("createButton"));
  m_createButton->setGeometry(kButtonLeft, kButtonTop, 75, 30);
  m_createButton->setAutoDefault(false);
  connect(m_createButton, &QPushButton::clicked, this, &PluginEditor::create);

  m_openButton = new QPushButton(Utf8(editor_text::kOpen), this);
  m_openButton->setObjectName(QStringLiteral("openButton"));
  m_openButton->setGeometry(kOpenButtonLeft, kButtonTop, 75, 30);
  m_openButton->setAutoDefault(false);
  connect(m_openButton, &QPushButton::clicked, this, &PluginEditor::openPlugin);

  applyLayout();
  gui::MoveToScreenCentre(*this, kWidth, kHeight);
}

void PluginEditor::applyLayout() {
  const bool second = m_multiBox->isChecked();
  // When the box is checked, the window takes kMultiHeight and the check box and buttons move down
  // 125 pixels. Rows from kFirstSecondChangeRow on are shown only then.
  setFixedSize(kFrame.clientSize(kWidth, second ? kMultiHeight : kHeight));
  const int shift = second ? kMultiShift : 0;
  m_multiBox->move(kMultiLeft, kMultiTop + shift);
  m_createButton->move(kButtonLeft, kButtonTop + shift);
  m_openButton->move(kOpenButtonLeft, kButtonTop + shift);
  for (std::size_t i = kFirstSecondChangeRow; i < kEditorRows.size(); ++i) {
    m_labels[i]->setVisible(second);
    m_fields[i]->setVisible(second);
  }
}

void PluginEditor::hexTextChanged(std::size_t row, const QString& text) {
  // Set while this class writes a field itself, so its own setText does not enter the filter
  // again.
  if (m_restoring) return;
  QLineEdit* field = m_fields[row];
  // The caret is given in characters, as CheckHexInput counts them. It answers with the text to
  // show and the new last good text.
  const HexInput input =
      CheckHexInput(m_lastGood[row], {text.toStdString(), CharacterCaret(text, field->cursorPosition())});
  m_lastGood[row] = input.lastGood;
  const QString shown = Utf8(input.shown.text);
  // Accepted text stays as typed, caret and all.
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
  // ApplicationModal keeps input from the rest of the application while the editor is open; exec
  // returns once hidden is emitted.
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
  // Hides that the window system makes on its own, such as minimising, are spontaneous and leave
  // open() waiting.
  if (!event->spontaneous()) emit hidden();
}

void PluginEditor::showFindings(const EditorTexts& texts) {
  // The file the save writes, before its conversion: what the checker reads
  // is those very bytes, and it can tell which typed characters they lose.
  const std::vector<LintFinding> findings = LintPlugin(EditorFileUtf8(texts, multi(), m_keptChanges));
  // Findings only warn: create goes on to save whatever was typed, after the message.
  if (findings.empty()) return;
  m_dialogs.showMessage(std::string(editor_text::kFindings) + '\n' + LintFindingLinesRu(findings),
                        editor_text::kFindingsCaption, BoxIcon::Warning);
}

void PluginEditor::create() {
  const EditorTexts typed = texts();
  showFindings(typed);
  const std::optional<QString> path =
      ChooseSaveTarget(m_dialogs, Utf8(editor_text::kSaveTitle), Utf8(editor_text::kFilter), m_saveName);
  // The chosen path becomes the next proposal; a cancelled dialog clears it to empty.
  m_saveName = path.value_or(QString());
  if (!path) return;
  std::error_code error;
  // The saved bytes carry the kept changes of the last plugin shown, if it had any.
  const std::string problem = SaveWholeFile(ToPath(*path), EditorFileBytes(typed, multi(), m_keptChanges), &error);
  if (!problem.empty()) {
    ShowSaveFailure(m_dialogs, editor_text::kNotSaved, *path, problem, error, editor_text::kNotSavedCaption);
  }
}

void PluginEditor::openPlugin() {
  const std::optional<QString> path =
      m_dialogs.chooseFileToOpen(Utf8(editor_text::kOpenTitle), Utf8(editor_text::kFilter), m_openName);
  if (!path) return;
  // Remembered even when the file then cannot be opened, and passed to the next open dialog.
  m_openName = *path;
  // Constructing the PluginFile reads it. Its read status is checked first, and then whether it
  // has a [Plugin] section.
  const PluginFile plugin(ToPath(*path));
  std::string why;
  if (plugin.readStatus() != ReadStatus::Read) {
    why = ReadReason(plugin.readStatus());
  } else if (!plugin.hasSection()) {
    why = editor_text::kNoSection;
  }
  if (!why.empty()) {
    m_dialogs.showMessage(std::string(editor_text::kNotOpened) + "\n" + Shown(*path) + "\n\n" + why,
                          editor_text::kNotOpenedCaption, BoxIcon::Warning);
    return;
  }
  showPlugin(OpenedPluginOf(plugin), *path);
}

bool PluginEditor::makeFromTwoFirmwares() {
  std::array<QString, 2> paths;
  const std::array<const char*, 2> titles{editor_text::kOriginalTitle, editor_text::kPatchedTitle};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The original is chosen first, then the patched image, each dialog starting from the name
    // last chosen for it. A cancel at the second dialog still keeps the first name.
    const std::optional<QString> path =
        m_dialogs.chooseFileToOpen(Utf8(titles[i]), QString::fromLatin1(SaveDialogs::kAllFilesFilter), m_firmwareNames[i]);
    if (!path) return false;
    paths[i] = m_firmwareNames[i] = *path;
  }
  const PluginFromImages made = MakePluginFromImages(ToPath(paths[0]), ToPath(paths[1]));
  // Any status but Ok leaves the fields as they were and returns false after the message.
  if (made.result.status != DiffStatus::Ok) {
    m_dialogs.showMessage(std::string(editor_text::kNoPlugin) + "\n\n" + DiffRefusal(made.result, paths[0], paths[1]),
                          editor_text::kFromImagesCaption, BoxIcon::Warning);
    return false;
  }
  // Proposed beside the patched firmware, named after it.
  const QFileInfo patched(paths[1]);
  // completeBaseName drops only the last suffix: fw.v2.bin gives fw.v2.vrx in the same folder.
  showPlugin(made.plugin, patched.dir().filePath(patched.completeBaseName() + QStringLiteral(".vrx")));
  return true;
}

void PluginEditor::showPlugin(const OpenedPlugin& plugin, const QString& saveName) {
  m_keptChanges = plugin.keptChanges;
  // A plugin with kept changes cannot be edited here: its hex fields and the check box are
  // disabled.
  const bool kept = plugin.keepsChanges();
  // The texts are shown as read: the input rule starts again from them.
  m_restoring = true;
  for (std::size_t row = 0; row < kEditorRows.size(); ++row) {
    const QString text = Utf8(plugin.texts[row]);
    m_fields[row]->setText(text);
    if (kEditorRows[row].hex) {
      m_fields[row]->setEnabled(!kept);
      // The last good text is the text as read, with the caret at its end counted in characters.
      // Disabled and empty rows start from nothing.
      m_lastGood[row] = kept || text.isEmpty() ? HexFieldText{}
                                               : HexFieldText{plugin.texts[row], CharacterCaret(text, text.size())};
    }
  }
  m_restoring = false;
  // Set outside m_restoring. toggled, and so applyLayout, fires only when the state actually
  // changes.
  m_multiBox->setChecked(plugin.secondChange);
  m_multiBox->setEnabled(!kept);
  m_saveName = saveName;
  if (kept) {
    // The message gives the plugin's change count before the kept-changes notice.
    m_dialogs.showMessage(editor_text::kKeptCount + std::to_string(plugin.changes) + "\n\n" + editor_text::kKept,
                          editor_text::kKeptCaption, BoxIcon::Information);
  }
}

}  // namespace vostrel
