// The plugin editor window: its layout, the hex fields' input rule through
// real line edits, its save questions, and the help box that opens it.

#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "about/help_text.h"
#include "editor/gui/plugin_editor.h"
#include "tests/gui/window_test.h"
#include "text/gui/qt_text.h"
#include "text/gui/tool_window.h"

namespace vostrel::gui::test {
namespace {

// Types `text` key by key, letters beyond ASCII as keys with that text.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      // Each ASCII character goes through keyClick as its own key, so the field sees an ordinary
      // key press with that character as its text.
      QTest::keyClick(widget, static_cast<char>(c.unicode()));
    } else {
      // A character above 0x7F has no Qt key code, so it is sent as Key_unknown carrying the
      // character as the event text; the line edit inserts that text.
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// Widgets are looked up by object name: each editor row N has a label "editorLabelN" and a field
// "editorFieldN", with N from 1 to 12.
class PluginEditorTest : public ::testing::Test {
 protected:
  QLineEdit* field(int row) { return find<QLineEdit>(QStringLiteral("editorField%1").arg(row)); }
  QLabel* label(int row) { return find<QLabel>(QStringLiteral("editorLabel%1").arg(row)); }
  QCheckBox* multiBox() { return find<QCheckBox>(QStringLiteral("multiBox")); }
  QPushButton* createButton() { return find<QPushButton>(QStringLiteral("createButton")); }

  // Opens the editor modally, runs `act` inside it, then closes it.
  void whileOpen(const std::function<void()>& act) {
    // The timer is set before open because open returns only once the editor is closed (checked at
    // the test below), so `act` must run from the event loop open itself runs. With the editor as
    // context, the call is dropped if the editor is gone first.
    QTimer::singleShot(0, &editor, [&] {
      act();
      editor.close();
    });
    editor.open();
  }

  // Declared before `editor`, which takes it in its constructor, so it is built first and
  // destroyed after the editor.
  ScriptedDialogs dialogs;
  vostrel::PluginEditor editor{dialogs, WindowFont()};
  TempFolder folder;

 private:
  template <class T>
  T* find(const QString& name) {
    // findChild searches all descendants. A missing widget is reported with its name as a
    // non-fatal failure, and the null pointer is still returned.
    T* widget = editor.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }
};

TEST_F(PluginEditorTest, IsAFixedToolWindowWithOnlyACloseButton) {
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("Создание патчей .vrx"));
  const Qt::WindowFlags flags = editor.windowFlags();
  // Masking with WindowType_Mask keeps only the window type bits, so hint bits cannot make this
  // comparison fail.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  for (const Qt::WindowType hint : {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowCloseButtonHint}) {
    EXPECT_TRUE(flags.testFlag(hint)) << hint;
  }
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
  EXPECT_FALSE(editor.isVisible()) << "created hidden";
  // An equal minimum and maximum size means the window cannot be resized.
  EXPECT_EQ(editor.minimumSize(), editor.maximumSize());
  EXPECT_EQ(editor.palette().color(QPalette::Window), editor.palette().color(QPalette::Button));
  EXPECT_EQ(multiBox()->text(), QStringLiteral("Multi"));
  EXPECT_EQ(multiBox()->toolTip(), QStringLiteral("Для патчей, включающих в себя несколько изменений"));
  EXPECT_EQ(createButton()->text(), QStringLiteral("Создать"));
  for (int row = 1; row <= 12; ++row) {
    SCOPED_TRACE(row);
    // kEditorRows is zero-based while rows count from 1, hence row - 1.
    EXPECT_EQ(label(row)->text().toStdString(), kEditorRows[static_cast<std::size_t>(row - 1)].label);
    EXPECT_TRUE(field(row)->text().isEmpty());
  }
}

TEST_F(PluginEditorTest, ControlsSitWhereTheLayoutPutsThem) {
  struct Case {
    bool multi;
    QSize client;  // 341 x 295 or 430 outside, less the frame
    int boxTop;
    int buttonTop;
  };
  editor.show();
  // The unchecked case is repeated after the checked one, so shrinking back after multi mode is
  // tested as well as growing.
  for (const Case c : {Case{false, {335, 270}, 240, 235}, Case{true, {335, 405}, 365, 360}, Case{false, {335, 270}, 240, 235}}) {
    SCOPED_TRACE(c.multi);
    multiBox()->setChecked(c.multi);
    EXPECT_EQ(editor.size(), c.client);
    // The frame costs 6 by 25 pixels: an outer 341 by 295 gives the 335 by 270 client, and an
    // outer 341 by 430 gives 335 by 405, so multi mode adds 135 pixels of height.
    EXPECT_EQ(editor.size(), vostrel::PluginEditor::kFrame.clientSize(341, c.multi ? 430 : 295));
    EXPECT_EQ(multiBox()->geometry(), QRect(10, c.boxTop, 55, 20));
    EXPECT_EQ(createButton()->geometry(), QRect(145, c.buttonTop, 75, 30));
    for (int row = 1; row <= 12; ++row) {
      SCOPED_TRACE(row);
      // Rows 10 to 12 are shown only in multi mode; rows 1 to 9 are always visible.
      const bool shown = row <= 9 || c.multi;
      EXPECT_EQ(label(row)->isVisible(), shown);
      EXPECT_EQ(field(row)->isVisible(), shown);
      // Row 1's label sits at y 5, level with its field; from row 2 on, labels sit 5 pixels below
      // their field's top, e.g. row 2 label at 35 against field at 30.
      EXPECT_EQ(label(row)->pos(), QPoint(5, row == 1 ? 5 : 25 * row - 15));
      EXPECT_EQ(label(row)->height(), 17);
      // Each label is exactly as wide as its text needs.
      EXPECT_EQ(label(row)->width(), label(row)->sizeHint().width());
      EXPECT_EQ(field(row)->geometry(), QRect(85, 25 * row - 20, 220, 20));
    }
  }
  // Hidden again so the editor ends in the state it was created in.
  editor.hide();
}

TEST_F(PluginEditorTest, HiddenRowsKeepTheirTexts) {
  multiBox()->setChecked(true);
  for (int row = 10; row <= 12; ++row) field(row)->setText(QStringLiteral("a%1").arg(row));
  multiBox()->setChecked(false);
  // multi() follows the check box.
  EXPECT_FALSE(editor.multi());
  multiBox()->setChecked(true);
  for (int row = 10; row <= 12; ++row) EXPECT_EQ(field(row)->text(), QStringLiteral("a%1").arg(row));
  // texts() is zero-based and still holds the hidden rows, so index 11 is row 12's text.
  EXPECT_EQ(editor.texts()[11], "a12");
}

// Whatever changes a hex field's text, the rule of editor/hex_input.h runs:
// a refused text brings back the last good text and its caret.
TEST_F(PluginEditorTest, HexFieldsKeepToTheRuleWhateverChangesThem) {
  struct Case {
    const char* name;
    int row;
    std::function<void(QLineEdit&)> act;
    QString text;
    int caret;
  };
  // Each case uses its own field, so one case's text cannot leak into the next; all run in order
  // inside one open window.
  const Case cases[] = {
      {"typing stops at a non-hex key", 7, [](QLineEdit& f) { Type(&f, QStringLiteral("1aFg2")); },
       QStringLiteral("1aF2"), 4},
      {"a refused key in the middle", 8,
       [](QLineEdit& f) {
         Type(&f, QStringLiteral("abcd"));
         // Moving the caret changes no text, so the last good caret stays 4, the caret after
         // typing "abcd", and a refused key brings back 4, not 2.
         f.setCursorPosition(2);
         Type(&f, QStringLiteral("z"));
       },
       QStringLiteral("abcd"), 4},  // the caret of the last good text
      {"emptied, then a bad key brings the last good text back", 9,
       [](QLineEdit& f) {
         Type(&f, QStringLiteral("12"));
         f.selectAll();
         QTest::keyClick(&f, Qt::Key_Delete);
         // The empty text itself is accepted.
         EXPECT_EQ(f.text(), QString());
         // The refused key restores "12", so the emptied text was not kept as the last good one.
         Type(&f, QStringLiteral("x"));
       },
       QStringLiteral("12"), 2},
      {"pasted text is checked whole", 10,
       [](QLineEdit& f) {
         f.insert(QStringLiteral("beef"));
         // The space makes the whole inserted text refused, so none of "12 34" is kept, not even
         // its hex digits.
         f.insert(QStringLiteral("12 34"));
       },
       QStringLiteral("beef"), 4},
      {"text set by the program too", 11, [](QLineEdit& f) { f.setText(QStringLiteral("0x10")); }, QString(), 0},
      {"undo counts as a change", 12,
       [](QLineEdit& f) {
         Type(&f, QStringLiteral("12"));
         f.selectAll();
         Type(&f, QStringLiteral("ab"));
         f.undo();
         // "12" with caret 2 is expected, so the text left by undo was taken as the last good one.
         Type(&f, QStringLiteral("q"));  // refused: back to what undo left
       },
       QStringLiteral("12"), 2},
      {"other fields take any text", 1, [](QLineEdit& f) { Type(&f, QStringLiteral("Иван x")); },
       QStringLiteral("Иван x"), 6},
  };
  // Rows 10 to 12 are used by the cases and are shown only in multi mode.
  multiBox()->setChecked(true);
  whileOpen([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Dereferenced without a check; a missing field was already reported by find.
      QLineEdit& f = *field(c.row);
      c.act(f);
      EXPECT_EQ(f.text(), c.text);
      EXPECT_EQ(f.cursorPosition(), c.caret);
    }
  });
}

TEST_F(PluginEditorTest, OpenReturnsOnCloseAndTheWindowKeepsEverything) {
  bool modal = false;
  whileOpen([&] {
    // Read inside the open window, since after close the editor is no longer visible.
    modal = editor.isVisible() && editor.isModal();
    multiBox()->setChecked(true);
    Type(field(1), QStringLiteral("Автор"));
    Type(field(10), QStringLiteral("ff"));
  });
  EXPECT_TRUE(modal);
  EXPECT_FALSE(editor.isVisible());
  // A second opening shows the same check box state and texts, so closing does not reset the
  // window.
  whileOpen([&] {
    EXPECT_TRUE(multiBox()->isChecked());
    EXPECT_EQ(field(1)->text(), QStringLiteral("Автор"));
    EXPECT_EQ(field(10)->text(), QStringLiteral("ff"));
  });
}

TEST_F(PluginEditorTest, SaveDialogProposesTheLastNameAndAsksBeforeReplacing) {
  const QString first = folder.path(QStringLiteral("first.vrx"));
  const QString existing = folder.write(QStringLiteral("existing"), "old");
  struct Step {
    // Each click pops answers from the front of these queues in the order the dialogs appear.
    std::deque<std::optional<QString>> files;  // the dialogs' answers; nothing: cancel
    std::deque<bool> replace;
    QStringList proposed;                      // what each dialog proposed
  };
  // From these rows: the first dialog proposes "plugin.vrx"; after a cancel the next proposes
  // nothing; after a save it proposes the saved path; after a No it opens again proposing the
  // refused file.
  const Step steps[] = {
      {{std::nullopt}, {}, {QStringLiteral("plugin.vrx")}},
      {{first}, {}, {QString()}},
      {{existing, std::nullopt}, {false}, {first, existing}},
      {{existing}, {true}, {QString()}},
      {{std::nullopt}, {}, {existing}},
  };
  for (const Step& step : steps) {
    // Cleared per click, so the checks below see only this step's dialogs.
    dialogs.calls.clear();
    dialogs.files = step.files;
    dialogs.answers = step.replace;
    createButton()->click();
    QStringList proposed;
    for (const DialogCall& call : dialogs.callsOf(DialogCall::Kind::Save)) {
      EXPECT_EQ(call.title, QStringLiteral("Сохранение плагина"));
      EXPECT_EQ(call.filter, QStringLiteral("VRX Plugins (*.vrx)"));
      proposed << call.text;
    }
    EXPECT_EQ(proposed, step.proposed);
    const auto questions = dialogs.callsOf(DialogCall::Kind::Question);
    // One question per scripted answer, so each Yes or No queued for the step was asked for.
    ASSERT_EQ(questions.size(), step.replace.size());
    for (const DialogCall& question : questions) {
      EXPECT_EQ(question.title, QStringLiteral("Сохранение плагина"));
      // The question names the file as chosen, followed by a space.
      EXPECT_TRUE(question.text.startsWith(QStringLiteral("existing ")));
      EXPECT_EQ(question.icon, vostrel::BoxIcon::Warning);
    }
    EXPECT_TRUE(dialogs.callsOf(DialogCall::Kind::Message).empty());
  }
  // Both files must hold the same bytes that PluginFileBytes makes from the current texts with
  // multi off.
  const QByteArray written = QByteArray::fromStdString(PluginFileBytes(editor.texts(), false));
  EXPECT_EQ(folder.read(QStringLiteral("first.vrx")), written);
  // The file chosen without an extension is written under that exact name.
  EXPECT_EQ(folder.read(QStringLiteral("existing")), written) << "replaced after Yes, no extension added";
}

// Before a save the editor shows what the plugin checker finds, by line of the
// file it writes, and saves all the same.
TEST_F(PluginEditorTest, ASaveWithFindingsShowsThemAndStillSaves) {
  field(1)->setText(QStringLiteral("Автор \u2713"));
  Type(field(7), QStringLiteral("10"));
  Type(field(8), QStringLiteral("AABBC"));
  Type(field(9), QStringLiteral("112233"));
  const QString target = folder.path(QStringLiteral("found.vrx"));
  dialogs.files = {target};
  createButton()->click();

  // Exactly two dialogs: the findings box first, then the save dialog.
  ASSERT_EQ(dialogs.calls.size(), 2u);
  const DialogCall& box = dialogs.calls[0];
  EXPECT_EQ(box.kind, DialogCall::Kind::Message);
  EXPECT_EQ(box.title, QStringLiteral("Проверка плагина"));
  EXPECT_EQ(box.text, QStringLiteral("Замечания к плагину (он сохраняется и с ними):\n"
                                     "строка 2: 1 символ, которого нет в Windows-1251, читается как '?'\n"
                                     "строка 9: изменение 0: в SearchData нечётное число цифр"));
  // The words are the windows' own: no sentence of vostrel-cli's lint.
  for (const char* english : {"character", "cannot hold", "change 0", "odd length"}) {
    EXPECT_FALSE(box.text.contains(QLatin1String(english))) << english;
  }
  EXPECT_EQ(box.icon, vostrel::BoxIcon::Warning);
  EXPECT_EQ(dialogs.calls[1].kind, DialogCall::Kind::Save);
  // The findings do not stop the write.
  EXPECT_EQ(folder.read(QStringLiteral("found.vrx")), QByteArray::fromStdString(PluginFileBytes(editor.texts(), false)));
}

TEST_F(PluginEditorTest, AFailedSaveShowsWhyAndLeavesTheTargetAlone) {
  // Writing a file inside "a folder.vrx" makes that path a folder holding one file.
  folder.write(QStringLiteral("a folder.vrx/inside"), "kept");
  // Typed so the test can check that a failed save keeps the fields.
  Type(field(7), QStringLiteral("10"));
  struct Case {
    const char* name;
    QString target;
    QString why;  // the last part of the box
  };
  const Case cases[] = {
      {"a folder", folder.path(QStringLiteral("a folder.vrx")),
       QStringLiteral("it is a folder, not a regular file")},
      {"missing folder", folder.path(QStringLiteral("missing/p.vrx")),
       QStringLiteral("Папка не найдена (") + QString::fromStdString(std::generic_category().message(ENOENT)) +
           QLatin1Char(')')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    dialogs.files = {c.target};
    // A Yes is queued so that any replace question goes on to the write attempt.
    dialogs.answers = {true};
    // create() is called directly, without the button, and takes the same path as a click.
    editor.create();

    const auto boxes = dialogs.callsOf(DialogCall::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Ошибка сохранения"));
    // The box holds a fixed line, the target in native separators, a blank line, then the reason.
    EXPECT_EQ(boxes[0].text, QStringLiteral("Плагин не сохранён в файл\n") + QDir::toNativeSeparators(c.target) +
                                 QStringLiteral("\n\n") + c.why);
    EXPECT_EQ(boxes[0].icon, vostrel::BoxIcon::Warning);
    EXPECT_EQ(field(7)->text(), QStringLiteral("10")) << "the fields stay";
    // The chosen name is kept even though the write failed.
    EXPECT_EQ(editor.saveName(), c.target);
  }
  // The folder and its file are left as they were, and no missing folder is created.
  EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("a folder.vrx"))).isDir());
  EXPECT_EQ(folder.read(QStringLiteral("a folder.vrx/inside")), QByteArray("kept"));
  EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("missing"))));
}

// The help box, from the main window.
class HelpTest : public WindowTest {};

TEST_F(HelpTest, HelpAsksWithoutAnIconAndYesOpensTheEditor) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    dialogs.calls.clear();
    dialogs.answers = {yes};
    bool opened = false;
    QWidget* ownerMeanwhile = nullptr;
    // Parented to the window and deleted at the end of each pass, so a timer from one pass cannot
    // fire in the next.
    auto* timer = new QTimer(&window());
    timer->setSingleShot(true);
    // In the Yes case this runs inside the editor's own event loop; in the No case the editor is
    // never shown, so opened stays false.
    QObject::connect(timer, &QTimer::timeout, [&] {
      opened = window().pluginEditor().isVisible();
      // While the editor is open, scripted dialogs are owned by the editor; the check below shows
      // ownership goes back to the main window afterwards.
      ownerMeanwhile = dialogs.owner;
      window().pluginEditor().close();
    });
    timer->start(0);
    window().menuEntry(12)->trigger();  // no firmware file chosen
    const auto questions = dialogs.callsOf(DialogCall::Kind::Question);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, vostrel::gui::Utf8(vostrel::help_text::kCaption));
    EXPECT_EQ(questions[0].text, vostrel::gui::Utf8(vostrel::help_text::kText));
    // 25 lines, each ending in CR LF, the question last.
    EXPECT_EQ(questions[0].text.count(QStringLiteral("\r\n")), 25);
    EXPECT_TRUE(questions[0].text.endsWith(QStringLiteral("Перейти к созданию патчей?\r\n")));
    // Every line feed must follow a carriage return, so no bare LF line ends are left.
    EXPECT_FALSE(questions[0].text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    EXPECT_EQ(questions[0].icon, vostrel::BoxIcon::None);
    EXPECT_EQ(opened, yes);
    if (yes) {
      EXPECT_EQ(ownerMeanwhile, &window().pluginEditor());
    }
    EXPECT_FALSE(window().pluginEditor().isVisible());
    EXPECT_EQ(dialogs.owner, &window());
    delete timer;
  }
}

// A plugin typed into the editor, saved into the Plugins tree, listed by the
// catalogue and applied by a patch run.
TEST_F(HelpTest, APluginMadeInTheEditorPatchesAFirmware) {
  constexpr int kSize = 0x100;
  // A 256-byte firmware built from kCid49, to be patched at offsets 0x40 and 0x80.
  const QString firmware = writeFirmware(QStringLiteral("firmware.bin"), kSize, kCid49);
  // The Plugins/PhoneE/R1 folder is made first, so the scripted save lands in the tree the
  // catalogue reads.
  ASSERT_TRUE(QDir().mkpath(program.path(QStringLiteral("Plugins/PhoneE/R1"))));
  const QString plugin = program.path(QStringLiteral("Plugins/PhoneE/R1/x.vrx"));
  MainWindow& w = window();
  vostrel::PluginEditor& editor = w.pluginEditor();

  // Twelve texts for rows 1 to 12, row 2 left empty; rows 7 to 9 ask for CAFE over the two bytes
  // at 0x40, rows 10 to 12 for 0d over the byte at 0x80.
  const QStringList typed{QStringLiteral("Автор"), {}, QStringLiteral("Громче"), QStringLiteral("Тест"),
                          QStringLiteral("PhoneE"), QStringLiteral("R1"), QStringLiteral("40"),
                          FirmwareHex(0x40, 2), QStringLiteral("CAFE"), QStringLiteral("80"),
                          FirmwareHex(0x80, 1), QStringLiteral("0d")};
  // The Yes answers the help question, which opens the editor.
  dialogs.answers = {true};
  dialogs.files = {plugin};
  QTimer::singleShot(0, &editor, [&] {
    // Checked first, since rows 10 to 12 are shown only in multi mode.
    editor.findChild<QCheckBox*>(QStringLiteral("multiBox"))->click();
    for (int row = 1; row <= 12; ++row) {
      Type(editor.findChild<QLineEdit*>(QStringLiteral("editorField%1").arg(row)), typed[row - 1]);
    }
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("createButton")), Qt::LeftButton);
    editor.close();
  });
  // Returns only after the timer's lambda has saved and closed the editor.
  w.showHelp();
  ASSERT_TRUE(QFileInfo::exists(plugin));
  // No message box: neither findings nor a save error came up.
  EXPECT_TRUE(dialogs.callsOf(DialogCall::Kind::Message).empty());

  w.fileChosen(firmware);
  choosePhone(QStringLiteral("PhoneE"));
  auto* table = find<QTreeWidget>("pluginTable");
  // The catalogue lists exactly one plugin, the file just written.
  ASSERT_EQ(table->topLevelItemCount(), 1);
  EXPECT_EQ(table->topLevelItem(0)->text(0), QStringLiteral("x.vrx"));
  tick(QStringLiteral("x.vrx"));
  w.patch();
  dialogs.files = {work.path(QStringLiteral("patched.bin"))};
  w.save();

  // Expected is the same firmware with just the two changes applied, every other byte unchanged.
  QByteArray expected = Firmware(kSize, kCid49);
  expected.replace(0x40, 2, QByteArray::fromHex("CAFE"));
  expected[0x80] = '\x0d';
  EXPECT_EQ(work.read(QStringLiteral("patched.bin")), expected);
}

}  // namespace
}  // namespace vostrel::gui::test
