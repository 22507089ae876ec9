// Choosing the firmware file, the phone, the revision and the plugin rows.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "tests/gui/window_test.h"

namespace vostrel::gui::test {
namespace {

using FirmwareTest = WindowTest;
using SelectionTest = WindowTest;

// Collects the first-column text of each top-level row in display order, so a test can compare the
// table's order as well as its contents.
QStringList RowNames(QTreeWidget* table) {
  QStringList names;
  for (int row = 0; row < table->topLevelItemCount(); ++row) names << table->topLevelItem(row)->text(0);
  return names;
}

// Returns each tab's text as the tab widget stores it, so an escaped ampersand appears as "&&"
// rather than as the name it shows.
QStringList TabCaptions(QTabWidget* tabs) {
  QStringList captions;
  for (int tab = 0; tab < tabs->count(); ++tab) captions << tabs->tabText(tab);
  return captions;
}

// Counts top-level rows whose column-0 check box is fully Checked; partially checked rows are not
// counted.
int Ticked(QTreeWidget* table) {
  int ticked = 0;
  for (int row = 0; row < table->topLevelItemCount(); ++row) {
    if (table->topLevelItem(row)->checkState(0) == Qt::Checked) ++ticked;
  }
  return ticked;
}

// How each firmware file is taken in: the CID label, the box (if any) and the
// log, in that order.
struct LoadCase {
  // Used by the name generator below as the test-name suffix, so it must be unique and a valid
  // identifier.
  const char* name;
  // Byte count passed to writeFirmware; the log prints it as eight hex digits, so 0x2345 becomes
  // "Размер файла: 00002345".
  int size;
  // The CID byte written into the image; the label shows it in decimal, so 0x31 gives "CID 49" and
  // 0x1D gives "CID 29".
  unsigned char cid;
  const char* label;
  // Expected log lines in order; every case ends with an empty line.
  QStringList log;
  // True when a warning box is expected, which is the case for the unrecognised CID 0x2A and for
  // the empty file.
  bool badDescription;
};

// Lets GoogleTest print a failing parameter by its name instead of a byte dump of the struct.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LoadTest : public WindowTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, LogsWhatTheImageReports) {
  const LoadCase& c = GetParam();
  const QString file = writeFirmware(QStringLiteral("firmware.bin"), c.size, c.cid);
  MainWindow& w = window();
  auto* label = find<QLabel>("cidLabel");
  // A known text that lets the box callback tell whether the label was already changed when the
  // box opened.
  label->setText(QStringLiteral("before"));

  // What the window shows while the box is open.
  QStringList logDuringBox;
  QString labelDuringBox;
  // Runs synchronously when the window asks for a dialog, so it captures the state at that moment,
  // before fileChosen goes on.
  dialogs.onCall = [&](const DialogCall&) {
    logDuringBox = logLines();
    labelDuringBox = label->text();
  };
  w.fileChosen(file);

  EXPECT_EQ(label->text(), QString::fromUtf8(c.label));
  EXPECT_EQ(logLines(), c.log);
  EXPECT_EQ(find<QLineEdit>("fileNameBox")->text(), file);
  // A recognised CID must not raise any dialog, and there is nothing more to check for it.
  if (!c.badDescription) {
    EXPECT_TRUE(dialogs.calls.empty());
    return;
  }
  ASSERT_EQ(dialogs.calls.size(), 1u);
  const DialogCall& box = dialogs.calls[0];
  EXPECT_EQ(box.kind, DialogCall::Kind::Message);
  // The title is 31 spaces followed by the text, and the comparison is exact.
  EXPECT_EQ(box.title, QString(31, QLatin1Char(' ')) + QStringLiteral("Bad description"));
  EXPECT_EQ(box.text, QStringLiteral("             CID файла не распознан\n"
                                     "Возможно файл поврежден или упакован\n"
                                     "    Убедитесь в правильности выбора"));
  EXPECT_EQ(box.icon, vostrel::BoxIcon::Warning);
  // With the label still "before" on the next line, this shows the box is raised before the label
  // or the log is touched.
  EXPECT_TRUE(logDuringBox.isEmpty()) << "the box comes before any log line";
  EXPECT_EQ(labelDuringBox, QStringLiteral("before"));
}

// Each case's name becomes the test name, for example
// Images/LoadTest.LogsWhatTheImageReports/UnknownCid.
INSTANTIATE_TEST_SUITE_P(
    Images, LoadTest,
    ::testing::Values(
        LoadCase{"Cid49", 0x100, 0x31, "CID 49",
                 {QStringLiteral("Файл успешно загружен"), QStringLiteral("CID 49"),
                  QStringLiteral("Размер файла: 00000100"), QString()},
                 false},
        LoadCase{"Cid29", 0x2345, 0x1D, "CID 29",
                 {QStringLiteral("Файл успешно загружен"), QStringLiteral("CID 29"),
                  QStringLiteral("Размер файла: 00002345"), QString()},
                 false},
        LoadCase{"UnknownCid", 0x40, 0x2A, "Unknown CID",
                 {QStringLiteral("CID файла не распознан"), QStringLiteral("Размер файла: 00000040"), QString()},
                 true},
        LoadCase{"EmptyFile", 0, 0, "Unknown CID",
                 {QStringLiteral("CID файла не распознан"), QStringLiteral("Размер файла: 00000000"), QString()},
                 true}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(FirmwareTest, AChoiceEnablesTheCommandsEvenWhenTheLoadFails) {
  MainWindow& w = window();
  ASSERT_FALSE(w.fileChosenOnce());
  find<QLabel>("cidLabel")->setText(QStringLiteral("CID 49"));
  // The file does not exist, so the load fails, yet the commands that need a choice are still
  // enabled.
  w.fileChosen(work.path(QStringLiteral("missing.bin")));

  EXPECT_TRUE(w.fileChosenOnce());
  EXPECT_TRUE(find<QPushButton>("patchButton")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("saveButton")->isEnabled());
  // Menu entries 2 to 5 depend only on a file having been chosen once, while the save button stays
  // disabled until later.
  for (const int entry : {2, 3, 4, 5}) EXPECT_TRUE(w.menuEntry(entry)->isEnabled()) << entry;
  EXPECT_TRUE(logLines().isEmpty());
  EXPECT_EQ(find<QLabel>("cidLabel")->text(), QString()) << "a failed load clears the label";
  EXPECT_EQ(find<QLineEdit>("fileNameBox")->text(), QStringLiteral("Имя файла"));
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("File name not found!"));
  EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("File stream Error"));
}

TEST_F(FirmwareTest, OpenDialogRemembersTheLastChoice) {
  const QString first = writeFirmware(QStringLiteral("first.bin"), 0x40, kCid49);
  const QString second = writeFirmware(QStringLiteral("second.bin"), 0x40, kCid49);
  MainWindow& w = window();
  // Each step: the answer given, then the name the next dialog proposes.
  const std::vector<std::pair<std::optional<QString>, QString>> steps{
      {std::nullopt, QStringLiteral("Main File")},
      {first, QString()},
      {second, first},
      {std::nullopt, second},
      {std::nullopt, QString()},
  };
  // A cancelled dialog makes the next one propose nothing, except at the very first opening, which
  // proposes "Main File"; a chosen file is proposed by the next opening.
  for (const auto& [answer, proposed] : steps) {
    dialogs.files = {answer};
    const std::size_t before = dialogs.calls.size();
    w.menuEntry(1)->trigger();
    // Exactly one dialog is expected for each trigger of menu entry 1.
    ASSERT_EQ(dialogs.calls.size(), before + 1);
    EXPECT_EQ(dialogs.calls.back().title, QStringLiteral("Выберите файл"));
    EXPECT_EQ(dialogs.calls.back().text, proposed);
    if (answer) {
      EXPECT_EQ(find<QLineEdit>("fileNameBox")->text(), *answer);
    }
  }
}

TEST_F(SelectionTest, PhoneAndTabChooseTheRows) {
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev1"), QStringLiteral("b.vrx"), {{"info", "Второй"}});
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev1"), QStringLiteral("A.VRX"), {{"info", "Первый"}});
  // Only .vrx files become rows, matched without regard to case; readme.txt is ignored.
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev1"), QStringLiteral("readme.txt"), {});
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev2"), QStringLiteral("c.vrx"), {{"info", "Третий"}});
  // A plain file directly in the phone folder must not become a revision tab.
  program.write(QStringLiteral("Plugins/PhoneA/notes.txt"), "a plain file in the phone folder");
  writePlugin(QStringLiteral("PhoneB"), QStringLiteral("R&D"), QStringLiteral("d.vrx"), {});
  window();
  auto* phones = find<QComboBox>("phoneList");
  auto* tabs = find<QTabWidget>("revisionTabs");
  auto* table = find<QTreeWidget>("pluginTable");

  // The user picks PhoneA with the keyboard: "Не выбрано", then PhoneA.
  phones->setFocus();
  QTest::keyClick(phones, Qt::Key_Down);
  QTest::keyClick(phones, Qt::Key_Down);
  ASSERT_EQ(phones->currentText(), QStringLiteral("PhoneA"));
  EXPECT_EQ(TabCaptions(tabs), QStringList({QStringLiteral("Rev1"), QStringLiteral("Rev2")}));
  EXPECT_EQ(tabs->currentIndex(), 0);
  // The names sort without regard to case, so A.VRX comes before b.vrx.
  EXPECT_EQ(RowNames(table), QStringList({QStringLiteral("A.VRX"), QStringLiteral("b.vrx")}));
  EXPECT_EQ(table->topLevelItem(0)->text(1), QStringLiteral("Первый"));
  EXPECT_EQ(Ticked(table), 0);

  tick(QStringLiteral("b.vrx"));
  tabs->setCurrentIndex(1);
  EXPECT_EQ(RowNames(table), QStringList({QStringLiteral("c.vrx")}));
  EXPECT_EQ(table->topLevelItem(0)->text(1), QStringLiteral("Третий"));
  tabs->setCurrentIndex(0);
  // Switching tabs rebuilds the rows, so the tick on b.vrx is lost when its tab is shown again.
  EXPECT_EQ(Ticked(table), 0) << "ticks live as long as their rows";

  tick(QStringLiteral("b.vrx"));
  choosePhone(QStringLiteral("PhoneA"));
  EXPECT_EQ(TabCaptions(tabs), QStringList({QStringLiteral("Rev1"), QStringLiteral("Rev2")}));
  EXPECT_EQ(RowNames(table).size(), 2);
  EXPECT_EQ(Ticked(table), 0) << "choosing the same phone again rebuilds the table";

  choosePhone(QStringLiteral("PhoneB"));
  // "R&D" is stored as "R&&D" so that the tab shows the literal ampersand instead of underlining
  // D.
  EXPECT_EQ(TabCaptions(tabs), QStringList({QStringLiteral("R&&D")}));
  EXPECT_EQ(RowNames(table), QStringList({QStringLiteral("d.vrx")})) << "a tab caption is a name, not a mnemonic";
  // The suggested save name uses the raw revision name, not its escaped tab text.
  EXPECT_EQ(window().suggestedSaveName(), QStringLiteral("Main_PhoneB_R&D_patched.bin"));

  choosePhone(QStringLiteral("Не выбрано"));
  EXPECT_EQ(tabs->count(), 0);
  EXPECT_EQ(table->topLevelItemCount(), 0);
}

TEST_F(SelectionTest, FirstRowSelectionExpandsTheWindowOnce) {
  // No-break spaces inside texts are part of them.
  writePlugin(QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("full.vrx"),
              {{"Author", "Автор\u00A01"}, {"Ported", "Порт 1"}, {"Description", "Под\u00A0робно"}, {"info", "Кратко"}});
  writePlugin(QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("bare.vrx"), {{"info", "Без автора"}});
  MainWindow& w = window();
  choosePhone(QStringLiteral("P"));
  auto* table = find<QTreeWidget>("pluginTable");
  auto* panel = find<QScrollArea>("pluginInfoPanel");
  ASSERT_EQ(RowNames(table), QStringList({QStringLiteral("bare.vrx"), QStringLiteral("full.vrx")}));
  const int firstHeight = w.height();

  // Ticking a box with the mouse is not a selection.
  QStyleOptionViewItem option;
  option.initFrom(table);
  option.rect = table->visualItemRect(table->topLevelItem(1));
  option.features = QStyleOptionViewItem::HasCheckIndicator;
  const QPoint box =
      table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(table->topLevelItem(1)->checkState(0), Qt::Checked);
  // A click on the indicator only toggles the check state; the row is not selected and the window
  // does not expand.
  EXPECT_TRUE(table->selectedItems().isEmpty());
  EXPECT_FALSE(w.expanded());
  EXPECT_FALSE(panel->isVisible());

  const auto lines = [&] {
    QStringList texts;
    for (const char* name : {"pluginAuthorLabel", "pluginPortedLabel", "pluginDetailsLabel"}) {
      texts << find<QLabel>(name)->text();
    }
    return texts;
  };
  const QRect row1 = table->visualItemRect(table->topLevelItem(1));
  // A click 200 px into the row, away from the indicator, selects the row, and that selection
  // expands the window.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(row1.left() + 200, row1.center().y()));
  EXPECT_TRUE(w.expanded());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(w.centralWidget()->size(), QSize(640, 446));
  // Expanding adds 80 px to the window height and moves the three buttons down to y = 400.
  EXPECT_EQ(w.height() - firstHeight, 80);
  for (const char* name : {"openButton", "patchButton", "saveButton"}) {
    EXPECT_EQ(find<QPushButton>(name)->y(), 400) << name;
  }
  EXPECT_EQ(lines(), QStringList({QString::fromUtf8("Автор: Автор\u00A01"), QStringLiteral("Портировал: Порт 1"),
                                  QString::fromUtf8("Доп. сведения: Под\u00A0робно")}));
  EXPECT_EQ(table->topLevelItem(1)->checkState(0), Qt::Checked) << "selecting does not tick";

  // Keyboard: up to the first row; only the lines change.
  QTest::keyClick(table, Qt::Key_Up);
  EXPECT_EQ(lines(), QStringList({QStringLiteral("Автор: "), QStringLiteral("Портировал: "),
                                  QStringLiteral("Доп. сведения: ")}));
  EXPECT_EQ(w.height() - firstHeight, 80);

  // The panel keeps the lines when the table is emptied.
  choosePhone(QStringLiteral("Не выбрано"));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(lines().first(), QStringLiteral("Автор: "));
  // The open button keeps the expanded geometry of 120×30 at (65, 400).
  EXPECT_EQ(find<QPushButton>("openButton")->geometry(), QRect(65, 400, 120, 30));
}

}  // namespace
}  // namespace vostrel::gui::test
