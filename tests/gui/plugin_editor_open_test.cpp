// The plugin editor's Открыть and the main window's "Плагин из двух
// прошивок...": plugins read into the editor and saved back, with real files,
// the dialogs answered from a script and the saved plugins applied by the
// patch run.

#include <functional>
#include <optional>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/patch_into_copy.h"
#include "editor/gui/plugin_editor.h"
#include "editor/image_diff.h"
#include "tests/gui/window_test.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/sparse_file.h"
#include "text/gui/qt_text.h"
#include "text/gui/tool_window.h"

namespace vostrel::gui::test {
namespace {

// The editor's fields and buttons by name.
struct EditorControls {
  // The editor is borrowed; it must outlive these controls.
  vostrel::PluginEditor& editor;

  // Fields are named editorField1 to editorField12; the lookup gives null for a row outside that
  // range.
  QLineEdit* field(int row) const {
    return editor.findChild<QLineEdit*>(QStringLiteral("editorField%1").arg(row));
  }
  QCheckBox* multiBox() const { return editor.findChild<QCheckBox*>(QStringLiteral("multiBox")); }
  QPushButton* button(const char* name) const { return editor.findChild<QPushButton*>(QString::fromLatin1(name)); }
  // The rows in order are Author, Ported, info, Description, phone, revision, then Offset,
  // SearchData, ReplaceData and their second-change forms. For example, index 6 is Offset.
  QStringList texts() const {
    QStringList result;
    for (int row = 1; row <= 12; ++row) result << field(row)->text();
    return result;
  }
};

// `image` with the bytes of each run inverted.
QByteArray Flipped(QByteArray image, std::initializer_list<std::pair<int, int>> runs) {
  // The image is taken by value, so the caller's copy is untouched. {0x40, 2} inverts the bytes at
  // 0x40 and 0x41.
  for (const auto& [offset, count] : runs) {
    for (int i = offset; i < offset + count; ++i) image[i] = static_cast<char>(~image[i]);
  }
  return image;
}

// What the patch run makes of `firmware` with `plugin` on it.
QByteArray Patched(const QString& firmware, const QString& plugin, const QString& output) {
  // The plugin is applied through PatchIntoCopy with a recording box sink, apart from any window,
  // so the result does not depend on the editor.
  vostrel::test::RecordingBoxes boxes;
  vostrel::Patcher patcher(boxes);
  // The reader offers just this one plugin, keyed by its path.
  const vostrel::PluginsReader read = [&] {
    std::vector<vostrel::ReadPlugin> plugins;
    plugins.push_back({plugin.toStdString(), vostrel::PluginFile(ToPath(plugin))});
    return std::optional(std::move(plugins));
  };
  const vostrel::CopyRun run =
      vostrel::PatchIntoCopy(patcher, ToPath(firmware), read, vostrel::Direction::Apply, ToPath(output));
  // The firmware must have loaded and the copy must have been saved without a problem.
  EXPECT_TRUE(run.loaded);
  EXPECT_EQ(run.saveProblem, "");
  QFile file(output);
  // An output that cannot be opened gives an empty array, which then fails the caller's
  // comparison.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This fixture runs the editor on its own, with scripted dialogs and a temporary folder, without
// the main window.
class PluginEditorOpenTest : public ::testing::Test {
 protected:
  // Clicks Открыть with `file` as the dialog's answer.
  void open(const QString& file) {
    dialogs.files = {file};
    // The open button's dialog takes the scripted answer.
    controls.button("openButton")->click();
  }
  // Clicks Создать with `file` as the dialog's answer (a new file).
  void save(const QString& file) {
    dialogs.files = {file};
    // The create button writes a new file at the scripted path.
    controls.button("createButton")->click();
  }

  // Members are built in declaration order, so the dialogs exist before the editor that gets them,
  // and the editor before the controls that refer to it.
  ScriptedDialogs dialogs;
  vostrel::PluginEditor editor{dialogs, WindowFont()};
  EditorControls controls{editor};
  TempFolder folder;
};

// This test checks the buttons' places in both layouts.
TEST_F(PluginEditorOpenTest, OpenSitsBesideCreateAndMovesWithIt) {
  EXPECT_EQ(controls.button("openButton")->text(), QStringLiteral("Открыть"));
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi);
    controls.multiBox()->setChecked(multi);
    // With a second change the buttons move from y 235 to 360. Открыть stays 85 pixels right of
    // Создать, at the same size.
    EXPECT_EQ(controls.button("openButton")->geometry(), QRect(230, multi ? 360 : 235, 75, 30));
    EXPECT_EQ(controls.button("createButton")->geometry(), QRect(145, multi ? 360 : 235, 75, 30));
  }
}

// A plugin the editor wrote, opened and saved again, is the same file.
TEST_F(PluginEditorOpenTest, APluginTheEditorWroteComesBackByteForByte) {
  // Each case is a plugin built from `texts` as the editor writes it; `second` says whether it
  // carries a second change.
  struct Case {
    const char* name;
    EditorTexts texts;
    bool second;
    QString firstShown = {};  // what field 1 shows when not its text
  };
  const Case cases[] = {
      {"one change, Cyrillic texts",
       {"Иван Петров", "Пётр", "Громче динамик", "Усиление «в два раза»", "K750i", "R1A", "00031800", "0A0B", "1F1F",
        "", "", ""},
       false},
      {"two changes",
       {"Автор", "", "Описание", "Доп. сведения: 100%", "W810", "R4EA031", "40", "AABBCC", "ddeeff", "0003FFFF", "01",
        "02"},
       true},
      {"empty fields", {}, false},
      {"texts beyond Windows-1251 as '?'", {"Author \u2713", "", "", "", "", "", "10", "01", "02", "", "", ""}, false,
       QStringLiteral("Author ?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These are the bytes the editor's own writer makes for these texts; the round trip must
    // reproduce them.
    const std::string written = PluginFileBytes(c.texts, c.second);
    const QString plugin = folder.write(QStringLiteral("in.vrx"), QByteArray::fromStdString(written));
    // out.vrx is removed so the save makes a new file and asks no replace question.
    QFile::remove(folder.path(QStringLiteral("out.vrx")));
    dialogs.calls.clear();
    // Other texts in the fields before, the second change's among them.
    controls.multiBox()->setChecked(!c.second);
    for (int row = 1; row <= 12; ++row) controls.field(row)->setText(QStringLiteral("ab"));

    open(plugin);
    const auto opens = dialogs.callsOf(DialogCall::Kind::Open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].title, QStringLiteral("Открытие плагина"));
    EXPECT_EQ(opens[0].filter, QStringLiteral("VRX Plugins (*.vrx)"));
    EXPECT_EQ(editor.multi(), c.second);
    // Every change fits the fields here, so none is kept aside.
    EXPECT_FALSE(editor.keepsChanges());
    QStringList expected;
    for (const std::string& text : c.texts) expected << QString::fromStdString(text);
    // A character that Windows-1251 cannot hold comes back as '?' in the field.
    if (!c.firstShown.isEmpty()) expected[0] = c.firstShown;
    EXPECT_EQ(controls.texts(), expected);
    // After an open, a save proposes the file that was opened.
    EXPECT_EQ(editor.saveName(), plugin) << "a save proposes the file opened";

    save(folder.path(QStringLiteral("out.vrx")));
    EXPECT_EQ(folder.read(QStringLiteral("out.vrx")), QByteArray::fromStdString(written));
  }
}

TEST_F(PluginEditorOpenTest, AHandWrittenPluginFillsTheFields) {
  // Only [plugin] counts, whatever the case of its name; Author in [Other] is ignored. Keys match
  // regardless of case and order, spaces around '=' and around values are trimmed, and single or
  // double quotes are stripped. Byte values are read as Windows-1251.
  const QString plugin = folder.write(
      QStringLiteral("hand.vrx"),
      QByteArrayLiteral("; written by hand\r\n[Other]\r\nAuthor=not this\r\n[plugin]\r\n"
                        "replacedata1=0D\nOFFSET1 = 80\nmulti=2\r\n  Offset=\"40\"\r\nSearchData=0102\r\n"
                        "ReplaceData=CAFE\r\nAuthor=\xC8\xE2\xE0\xED\r\ninfo='\xC3\xF0\xEE\xEC\xF7\xE5'\r\n"
                        "SearchData1=33\r\nphone=K750\r\nrevision=R1A\r\nDescription=  \xE4\xE2\xE0  \r\n"));
  open(plugin);
  EXPECT_EQ(controls.texts(), QStringList({QStringLiteral("Иван"), QString(), QStringLiteral("Громче"),
                                           QStringLiteral("два"), QStringLiteral("K750"), QStringLiteral("R1A"),
                                           QStringLiteral("40"), QStringLiteral("0102"), QStringLiteral("CAFE"),
                                           QStringLiteral("80"), QStringLiteral("33"), QStringLiteral("0D")}));
  // Multi=2 turns the second change on without any box.
  EXPECT_TRUE(editor.multi());
  EXPECT_TRUE(controls.multiBox()->isEnabled());
  EXPECT_TRUE(controls.field(7)->isEnabled());
  EXPECT_TRUE(dialogs.callsOf(DialogCall::Kind::Message).empty());

  // The hex rule starts from the texts shown: a refused key brings them back.
  controls.field(8)->setFocus();
  controls.field(8)->end(false);
  controls.field(8)->insert(QStringLiteral("x"));
  EXPECT_EQ(controls.field(8)->text(), QStringLiteral("0102"));
}

// A change a patch run refuses is saved as it was written, and so stays
// refused; the check before the save reads the file saved and names it.
TEST_F(PluginEditorOpenTest, ARefusedChangeIsSavedAsWrittenAndTheCheckNamesIt) {
  // These are the text lines a save writes first, empty here because the opened files carry no
  // texts. The changes follow after them.
  const QByteArray head = QByteArrayLiteral(
      "[Plugin]\r\nAuthor=\r\nPorted=\r\ninfo=\r\nDescription=\r\nphone=\r\nrevision=\r\n");
  struct Case {
    const char* name;
    QByteArray file;
    // A change is saved with its value as written; Multi=2 goes after the changes.
    QByteArray saved;  // after the description the fields give
    QString finding;
  };
  const Case cases[] = {
      {"an Offset quoted twice", QByteArrayLiteral("[Plugin]\r\nOffset=\"\"10\"\"\r\nSearchData=AA\r\nReplaceData=BB\r\n"),
       QByteArrayLiteral("Offset=\"\"10\"\"\r\nSearchData=AA\r\nReplaceData=BB\r\n"),
       QStringLiteral("строка 8: изменение 0: Offset не шестнадцатеричное число")},
      {"a SearchData with blanks inside its quotes",
       QByteArrayLiteral("[Plugin]\r\nMulti=2\r\nOffset=10\r\nSearchData=AA\r\nReplaceData=BB\r\nOffset1=20\r\n"
                         "SearchData1=\" BB \"\r\nReplaceData1=CC\r\n"),
       QByteArrayLiteral("Offset=10\r\nSearchData=AA\r\nReplaceData=BB\r\nOffset1=20\r\nSearchData1=\" BB \"\r\n"
                         "ReplaceData1=CC\r\nMulti=2\r\n"),
       QStringLiteral("строка 12: изменение 1: в SearchData не только шестнадцатеричные цифры")},
      {"a SearchData cut at a NUL", QByteArrayLiteral("[Plugin]\r\nOffset=10\r\nSearchData=AA\0FF\r\nReplaceData=BB\r\n"),
       QByteArrayLiteral("Offset=10\r\nSearchData=AA\0FF\r\nReplaceData=BB\r\n"),
       QStringLiteral("строка 9: изменение 0: в SearchData не только шестнадцатеричные цифры")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    QFile::remove(folder.path(QStringLiteral("out.vrx")));
    open(folder.write(QStringLiteral("in.vrx"), c.file));
    // Changes the fields cannot show as written are kept aside and saved unchanged.
    EXPECT_TRUE(editor.keepsChanges());
    dialogs.calls.clear();
    save(folder.path(QStringLiteral("out.vrx")));

    // Exactly two calls are recorded: the check's box at index 0 and the save dialog at index 1.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    const DialogCall& box = dialogs.calls[0];
    EXPECT_EQ(box.kind, DialogCall::Kind::Message);
    EXPECT_EQ(box.title, QStringLiteral("Проверка плагина"));
    EXPECT_EQ(box.text, QStringLiteral("Замечания к плагину (он сохраняется и с ними):\n") + c.finding);
    EXPECT_EQ(dialogs.calls[1].kind, DialogCall::Kind::Save);
    EXPECT_EQ(folder.read(QStringLiteral("out.vrx")), head + c.saved);
  }
}

TEST_F(PluginEditorOpenTest, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
  const QString huge = folder.path(QStringLiteral("huge.vrx"));
  // The sparse file is one byte over kLargestFile but takes almost no disk space.
  ASSERT_TRUE(vostrel::test::MakeSparseFile(ToPath(huge), vostrel::PluginFile::kLargestFile + 1));
  // Writing inside "a folder.vrx" makes that name a directory.
  folder.write(QStringLiteral("a folder.vrx/inside"), "x");
  struct Case {
    const char* name;
    QString path;
    QString why;
  };
  const Case cases[] = {
      {"missing", folder.path(QStringLiteral("missing.vrx")), QStringLiteral("Файл не найден")},
      {"a folder", folder.path(QStringLiteral("a folder.vrx")), QStringLiteral("Это папка, а не файл")},
      {"too large", huge, QStringLiteral("Файл больше 256 МБ, предела для файла плагина")},
      {"no plugin section", folder.write(QStringLiteral("text.vrx"), "[Other]\r\nOffset=10\r\n"),
       QStringLiteral("В файле нет раздела [Plugin]: это не плагин")},
  };
  // The multi box and the fields "1" to "12" are the state that no failed open may change.
  controls.multiBox()->setChecked(true);
  for (int row = 1; row <= 12; ++row) controls.field(row)->setText(QStringLiteral("%1").arg(row));
  const QStringList before = controls.texts();
  const QString saveName = editor.saveName();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    open(c.path);
    const auto boxes = dialogs.callsOf(DialogCall::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Ошибка открытия"));
    // The path in the box uses the platform's separators.
    EXPECT_EQ(boxes[0].text, QStringLiteral("Плагин не открыт\n") + QDir::toNativeSeparators(c.path) +
                                 QStringLiteral("\n\n") + c.why);
    EXPECT_EQ(boxes[0].icon, vostrel::BoxIcon::Warning);
    EXPECT_EQ(controls.texts(), before);
    EXPECT_TRUE(editor.multi());
    EXPECT_EQ(editor.saveName(), saveName);
  }
  dialogs.calls.clear();
  // A cancelled open dialog.
  dialogs.files = {std::nullopt};
  controls.button("openButton")->click();
  EXPECT_TRUE(dialogs.callsOf(DialogCall::Kind::Message).empty()) << "a cancelled dialog says nothing";
  // std::end(cases)[-1] is the last case, text.vrx: even a refused file becomes the next proposal.
  EXPECT_EQ(dialogs.callsOf(DialogCall::Kind::Open).at(0).text, std::end(cases)[-1].path)
      << "the dialog proposes the file chosen last";
  EXPECT_EQ(controls.texts(), before);
}

// The main window's command, over a firmware pair the test makes.
class PluginFromTwoFirmwaresTest : public WindowTest {
 protected:
  // kEntry is the menu entry index used by run(). kSize is 0x1000 = 4096 bytes, the size of the
  // original firmware.
  static constexpr int kEntry = 13;
  static constexpr int kSize = 0x1000;

  // Runs the command with the two files as the dialogs' answers; `whileOpen`
  // runs inside the editor when it opens, and then it is closed. Returns
  // whether it opened.
  bool run(const QString& original, const QString& patched, const std::function<void()>& whileOpen = {}) {
    // The first open dialog gets the original, the second the patched file.
    dialogs.files = {original, patched};
    bool opened = false;
    vostrel::PluginEditor& editor = window().pluginEditor();
    // The timer belongs to the editor and fires at zero delay inside the modal run the menu entry
    // starts. If the editor never opens, deleting the timer afterwards keeps it from firing later,
    // and `opened` stays false.
    auto* timer = new QTimer(&editor);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &editor, [&] {
      opened = editor.isVisible();
      // While the editor is open, the dialogs are owned by it; after the command returns, they are
      // owned by the main window again.
      EXPECT_EQ(dialogs.owner, &editor);
      if (whileOpen) whileOpen();
      editor.close();
    });
    timer->start(0);
    window().menuEntry(kEntry)->trigger();
    delete timer;
    EXPECT_EQ(dialogs.owner, &window());
    return opened;
  }

  // This runs after WindowTest is built, so the work folder exists. The original is 4096 bytes
  // with CID 49.
  QString original = work.write(QStringLiteral("original.bin"), Firmware(kSize, kCid49));
};

TEST_F(PluginFromTwoFirmwaresTest, IsAnEntryOfTheHelpMenu) {
  QAction* entry = window().menuEntry(kEntry);
  EXPECT_EQ(entry->text(), QStringLiteral("Плагин из двух прошивок..."));
  EXPECT_TRUE(entry->isEnabled()) << "no firmware file needed";
  EXPECT_FALSE(entry->icon().isNull());
}

// The plugin comes into the editor; the author adds texts and saves; the
// patch run turns the original into the patched firmware with it. More
// changes than the fields hold are said, kept, and saved all.
TEST_F(PluginFromTwoFirmwaresTest, OpensTheEditorOnThePluginAndItsSavePatchesTheOriginal) {
  // Each case is a patched firmware; `kept` says whether its changes exceed the fields.
  struct Case {
    const char* name;
    QByteArray patched;
    bool kept;
    QString changes;  // in the box about kept changes
  };
  const QByteArray image = Firmware(kSize, kCid49);
  // In the five-change case, the two appended bytes follow the flipped byte at 0xFFF, so they join
  // that run and the count stays 5. The 1500-byte run splits into two changes, which the two
  // change rows hold.
  const Case cases[] = {
      {"one change", Flipped(image, {{0x40, 2}}), false, {}},
      {"two changes", Flipped(image, {{0x40, 2}, {0x800, 1}}), false, {}},
      {"five changes", Flipped(image, {{0x40, 2}, {0x100, 3}, {0x200, 1}, {0x800, 4}, {0xFFF, 1}}) + "\x11\x22", true,
       QStringLiteral("5")},
      {"a run longer than one change: two changes", Flipped(image, {{0x100, 1500}}), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    const QString patched = work.write(QStringLiteral("patched fw.bin"), c.patched);
    const QString plugin = work.path(QStringLiteral("made.vrx"));
    // The plugin is removed before each case so the save makes a new file.
    QFile::remove(plugin);
    vostrel::PluginEditor& editor = window().pluginEditor();
    EditorControls controls{editor};
    QStringList shown;
    bool disabled = false;
    // Inside the open editor, the shown texts are recorded, two texts are typed, and the plugin is
    // saved through Создать.
    const bool opened = run(original, patched, [&] {
      shown = controls.texts();
      // Kept changes disable field 7 and the multi box together.
      disabled = !controls.field(7)->isEnabled() && !controls.multiBox()->isEnabled();
      controls.field(1)->setText(QStringLiteral("Автор"));
      controls.field(3)->setText(QStringLiteral("Из двух прошивок"));
      dialogs.files = {plugin};
      controls.button("createButton")->click();
    });
    ASSERT_TRUE(opened);

    const auto opens = dialogs.callsOf(DialogCall::Kind::Open);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].title, QStringLiteral("Исходная прошивка"));
    EXPECT_EQ(opens[1].title, QStringLiteral("Пропатченная прошивка"));
    EXPECT_EQ(opens[0].filter, QStringLiteral("All (*)"));
    const auto saves = dialogs.callsOf(DialogCall::Kind::Save);
    ASSERT_EQ(saves.size(), 1u);
    // The proposed plugin name is the patched file's name with .vrx, in the same folder.
    EXPECT_EQ(QDir::fromNativeSeparators(saves[0].text),
              QDir::fromNativeSeparators(work.path(QStringLiteral("patched fw.vrx"))))
        << "beside the patched firmware";

    // What diff writes for the pair, which the editor showed.
    const QString diff = work.path(QStringLiteral("diff.vrx"));
    // The diff plugin is written separately for the same pair, so the editor's rows 7 to 9 can be
    // compared with its first change.
    ASSERT_EQ(vostrel::WriteDiffPlugin(ToPath(original), ToPath(patched), {}, ToPath(diff)).status,
              vostrel::DiffStatus::Ok);
    const vostrel::PluginFile diffPlugin(ToPath(diff));
    EXPECT_EQ(shown.mid(6, 3), QStringList({QString::fromStdString(diffPlugin.value("Offset")),
                                             QString::fromStdString(diffPlugin.value("SearchData")),
                                             QString::fromStdString(diffPlugin.value("ReplaceData"))}));
    EXPECT_EQ(disabled, c.kept);
    EXPECT_EQ(editor.keepsChanges(), c.kept);

    const auto boxes = dialogs.callsOf(DialogCall::Kind::Message);
    if (c.kept) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0].title, QStringLiteral("Изменения плагина"));
      EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Изменений в плагине: ") + c.changes + QLatin1Char('\n')))
          << boxes[0].text.toStdString();
      EXPECT_EQ(boxes[0].icon, vostrel::BoxIcon::Information);
      // Every change of diff's plugin is saved as diff wrote it, after the
      // texts the author typed.
      QByteArray expected = vostrel::gui::test::PluginText({{QStringLiteral("Author"), QStringLiteral("Автор")},
                                                 {QStringLiteral("Ported"), {}},
                                                 {QStringLiteral("info"), QStringLiteral("Из двух прошивок")},
                                                 {QStringLiteral("Description"), {}},
                                                 {QStringLiteral("phone"), {}},
                                                 {QStringLiteral("revision"), {}}});
      const QByteArray diffBytes = work.read(QStringLiteral("diff.vrx"));
      // Everything from the first "Offset=" onward is diff's own text, so every change is saved
      // byte for byte after the typed texts.
      expected += diffBytes.mid(diffBytes.indexOf("Offset="));
      EXPECT_EQ(work.read(QStringLiteral("made.vrx")), expected);
    } else {
      for (const DialogCall& box : boxes) EXPECT_NE(box.title, QStringLiteral("Изменения плагина"));
    }
    // Applying the saved plugin to the original must give exactly the patched file, appended bytes
    // included.
    EXPECT_EQ(Patched(original, plugin, work.path(QStringLiteral("out.bin"))), c.patched);
    // The typed author is stored in the file as Windows-1251 bytes, not as UTF-8.
    EXPECT_EQ(vostrel::PluginFile(ToPath(plugin)).value("Author"), "\xC0\xE2\xF2\xEE\xF0");
  }
}

TEST_F(PluginFromTwoFirmwaresTest, RefusalsAreSaidInRussianAndTheEditorStaysClosedAndAsItWas) {
  const QByteArray image = Firmware(kSize, kCid49);
  struct Case {
    const char* name;
    QByteArray patched;
    QString why;
  };
  const QString o = QDir::toNativeSeparators(original);
  const QString p = QDir::toNativeSeparators(work.path(QStringLiteral("patched.bin")));
  // The shorter file is 0x800 = 2048 bytes against 4096, the numbers the box gives.
  const Case cases[] = {
      {"the same firmware", image, o + QStringLiteral(" и ") + p + QStringLiteral(" одинаковы: изменений нет")},
      {"a shorter patched firmware", image.left(0x800),
       p + QStringLiteral(" короче, чем ") + o +
           QStringLiteral(" (2048 байт, а не 4096): плагин не может укоротить прошивку")},
  };
  vostrel::PluginEditor& editor = window().pluginEditor();
  EditorControls controls{editor};
  // "было" in field 1 shows that a refused command leaves the editor's fields as they were.
  controls.field(1)->setText(QStringLiteral("было"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    // run() returns false because the editor never became visible.
    EXPECT_FALSE(run(original, work.write(QStringLiteral("patched.bin"), c.patched)));
    const auto boxes = dialogs.callsOf(DialogCall::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Плагин из двух прошивок"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Плагин не создан\n\n") + c.why);
    EXPECT_EQ(boxes[0].icon, vostrel::BoxIcon::Warning);
    EXPECT_EQ(controls.field(1)->text(), QStringLiteral("было"));
    // The save name stays at its default.
    EXPECT_EQ(editor.saveName(), QStringLiteral("plugin.vrx"));
  }
  // A cancelled second dialog: nothing at all.
  dialogs.calls.clear();
  // The first dialog is answered and the second is cancelled.
  dialogs.files = {original, std::nullopt};
  window().menuEntry(kEntry)->trigger();
  // Only the two open dialogs are recorded, with no box.
  EXPECT_EQ(dialogs.calls.size(), 2u);
  EXPECT_FALSE(editor.isVisible());
}

}  // namespace
}  // namespace vostrel::gui::test
