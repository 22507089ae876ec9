// The Статус column: each plugin row's verdict against the open firmware,
// filled in from a thread of its own, and its lines in the information panel.

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/gui/plugin_table.h"
#include "app/gui/verdict_column.h"
#include "engine/change_check.h"
#include "engine/lint_words.h"
#include "engine/plugin_lint.h"
#include "tests/gui/window_test.h"
#include "text/gui/qt_text.h"

namespace vostrel::gui::test {
namespace {

constexpr int kImageSize = 0x100;
const QString kPhone = QStringLiteral("PhoneA");
const QString kRev1 = QStringLiteral("Rev1");
const QString kRev2 = QStringLiteral("Rev2");

// A plugin of the fixture revision and the word its row shows once the
// pattern firmware is open.
struct VerdictCase {
  const char* file;
  std::vector<std::pair<QString, QString>> keys;
  const char* word;
};

// Pattern bytes (tests/support/firmware.h): 0x40 holds C0, 0x50 holds 30,
// 0x60..0x61 hold A0 A7.
const std::vector<VerdictCase>& Cases() {
  static const std::vector<VerdictCase> cases{
      {"Fits.vrx",
       {{"Offset", "00000020"}, {"SearchData", FirmwareHex(0x20, 2)}, {"ReplaceData", "DEAD"}},
       "подходит"},
      {"Done.vrx",
       {{"Offset", "00000030"}, {"SearchData", "BEEF"}, {"ReplaceData", FirmwareHex(0x30, 2)}},
       "применён"},
      {"Half.vrx",
       {{"Multi", "2"},
        {"Offset", "00000040"},
        {"SearchData", FirmwareHex(0x40, 1)},
        {"ReplaceData", "00"},
        {"Offset1", "00000050"},
        {"SearchData1", "00"},
        {"ReplaceData1", FirmwareHex(0x50, 1)}},
       "частично"},
      {"Clash.vrx", {{"Offset", "00000060"}, {"SearchData", "0000"}, {"ReplaceData", "1111"}}, "конфликт"},
      {"Broken.vrx", {{"Offset", "00000070"}, {"SearchData", "ZZ"}, {"ReplaceData", "00"}}, "ошибка"},
  };
  return cases;
}

class VerdictTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const VerdictCase& c : Cases()) writePlugin(kPhone, kRev1, QString::fromLatin1(c.file), c.keys);
    firmware = writeFirmware(QStringLiteral("firmware.bin"), kImageSize, kCid49);
  }

  QTreeWidget* table() { return find<QTreeWidget>("pluginTable"); }

  // Waits until every row of the current start has its verdict.
  [[nodiscard]] bool settle() {
    VerdictColumn& column = window().verdictColumn();
    return QTest::qWaitFor([&column] { return column.shownRows() == column.expectedRows(); }, 10000);
  }

  // Each row's file name and the word of its Статус cell.
  std::map<QString, QString> words() {
    std::map<QString, QString> shown;
    for (int row = 0; row < table()->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = table()->topLevelItem(row);
      shown[item->text(0)] = item->text(PluginTable::kVerdictColumn);
    }
    return shown;
  }

  void select(const QString& file) {
    const QList<QTreeWidgetItem*> rows = table()->findItems(file, Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1) << file.toStdString();
    table()->setCurrentItem(rows.first());
  }

  QString panelVerdict() { return find<QLabel>("pluginVerdictLabel")->text(); }

  // Lets the verdict thread post everything it has without the window taking
  // any of it in yet: a result of this start is then queued behind whatever
  // the test does next.
  static void letWorkerRunAhead() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

  QString firmware;
};

TEST_F(VerdictTest, EachVerdictHasItsWord) {
  window().fileChosen(firmware);
  choosePhone(kPhone);
  ASSERT_TRUE(settle());
  EXPECT_EQ(table()->headerItem()->text(PluginTable::kVerdictColumn), QStringLiteral("Статус"));
  const std::map<QString, QString> shown = words();
  ASSERT_EQ(shown.size(), Cases().size());
  for (const VerdictCase& c : Cases()) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(shown.at(QString::fromLatin1(c.file)), QString::fromUtf8(c.word));
  }
}

TEST_F(VerdictTest, EmptyWithoutFirmware) {
  choosePhone(kPhone);
  ASSERT_TRUE(settle());
  QTest::qWait(200);  // anything the thread might send has had its time
  for (const auto& [file, word] : words()) EXPECT_EQ(word, QString()) << file.toStdString();

  // A load that fails leaves no firmware: the verdicts of the one before go.
  window().fileChosen(firmware);
  ASSERT_TRUE(settle());
  EXPECT_EQ(words().at(QStringLiteral("Fits.vrx")), QStringLiteral("подходит"));
  window().fileChosen(work.path(QStringLiteral("missing.bin")));
  ASSERT_TRUE(settle());
  QTest::qWait(200);
  for (const auto& [file, word] : words()) EXPECT_EQ(word, QString()) << file.toStdString();
}

// What starts the verdicts again, and what the rows must show afterwards:
// only the new start's words ever reach the table.
struct RestartCase {
  const char* name;
  std::function<void(VerdictTest&)> change;
  std::map<QString, QString> after;  // every row's word once settled
};

class VerdictRestartTest : public VerdictTest, public ::testing::WithParamInterface<RestartCase> {
 public:
  void switchToRev2() {
    auto* tabs = find<QTabWidget>("revisionTabs");
    for (int tab = 0; tab < tabs->count(); ++tab) {
      if (tabs->tabText(tab) == kRev2) tabs->setCurrentIndex(tab);
    }
  }
  void openOther() {
    // The Fits bytes are gone from this one: its plugin conflicts there.
    QByteArray other = Firmware(kImageSize, kCid49);
    other.replace(0x20, 2, QByteArray::fromHex("0000"));
    window().fileChosen(work.write(QStringLiteral("other.bin"), other));
  }
  void patchFits() {
    tick(QStringLiteral("Fits.vrx"));
    window().patch();
  }
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

TEST_P(VerdictRestartTest, StaleResultsNeverLand) {
  const RestartCase& c = GetParam();
  // Rev2 holds a Fits.vrx of its own that conflicts, in the row Rev1's Fits has.
  writePlugin(kPhone, kRev2, QStringLiteral("Fits.vrx"),
              {{"Offset", "00000020"}, {"SearchData", "0000"}, {"ReplaceData", "DEAD"}});
  window().fileChosen(firmware);
  choosePhone(kPhone);
  letWorkerRunAhead();

  std::vector<std::pair<QString, QString>> landed;
  QObject::connect(table(), &QTreeWidget::itemChanged, table(), [&landed](QTreeWidgetItem* item, int column) {
    if (column == PluginTable::kVerdictColumn && !item->text(column).isEmpty()) {
      landed.emplace_back(item->text(0), item->text(column));
    }
  });
  c.change(*this);
  ASSERT_TRUE(settle());
  QTest::qWait(200);

  EXPECT_EQ(words(), c.after);
  for (const auto& [file, word] : landed) {
    EXPECT_EQ(word, c.after.at(file)) << "a stale verdict for " << file.toStdString();
  }
  EXPECT_FALSE(landed.empty());
}

std::map<QString, QString> Rev1Words(std::map<QString, QString> changed) {
  std::map<QString, QString> words;
  for (const VerdictCase& c : Cases()) words[QString::fromLatin1(c.file)] = QString::fromUtf8(c.word);
  for (auto& [file, word] : changed) words[file] = word;
  return words;
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, VerdictRestartTest,
    ::testing::Values(
        RestartCase{"revision_switch",
                    [](VerdictTest& t) { static_cast<VerdictRestartTest&>(t).switchToRev2(); },
                    {{QStringLiteral("Fits.vrx"), QStringLiteral("конфликт")}}},
        RestartCase{"new_firmware", [](VerdictTest& t) { static_cast<VerdictRestartTest&>(t).openOther(); },
                    Rev1Words({{QStringLiteral("Fits.vrx"), QStringLiteral("конфликт")}})},
        RestartCase{"patch_run", [](VerdictTest& t) { static_cast<VerdictRestartTest&>(t).patchFits(); },
                    Rev1Words({{QStringLiteral("Fits.vrx"), QStringLiteral("применён")}})}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

TEST_F(VerdictTest, InfoPanelShowsTheChangeAndLintFindings) {
  choosePhone(kPhone);
  select(QStringLiteral("Clash.vrx"));
  EXPECT_EQ(panelVerdict(), QString());  // no firmware, no verdict

  // The selected row's lines come in with its verdict.
  window().fileChosen(firmware);
  ASSERT_TRUE(settle());
  EXPECT_EQ(panelVerdict(), QStringLiteral("Статус: конфликт — изменение 0: h00000060 — не найдено: в образе A0A7, "
                                           "SearchData 0000, ReplaceData 1111"));

  select(QStringLiteral("Half.vrx"));
  // The change still to come, not the one in place.
  EXPECT_EQ(panelVerdict(), QStringLiteral("Статус: частично — изменение 0: h00000040 — применяется"));

  select(QStringLiteral("Fits.vrx"));
  EXPECT_EQ(panelVerdict(), QStringLiteral("Статус: подходит"));

  // Lint's findings of the file follow, as the plugin editor words them.
  select(QStringLiteral("Broken.vrx"));
  const QByteArray broken = program.read(QStringLiteral("Plugins/PhoneA/Rev1/Broken.vrx"));
  const std::vector<LintFinding> findings = LintPlugin(broken.toStdString());
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(panelVerdict(), QStringLiteral("Статус: ошибка — изменение 0: h00000070 — данные с ошибкой: ") +
                                Utf8(FaultWordsRu(ChangeFault::SearchNotHex)) +
                                QStringLiteral("\nЗамечания к плагину:\n") + Utf8(LintFindingLinesRu(findings)));
}

// A file that check refuses is malformed here, with the reason in the panel.
TEST_F(VerdictTest, FileWithoutPluginSectionIsMalformed) {
  const QByteArray text("[Patch]\r\nOffset=00000020\r\n");
  program.write(QStringLiteral("Plugins/PhoneA/Rev1/Stray.vrx"), text);
  window().fileChosen(firmware);
  choosePhone(kPhone);
  ASSERT_TRUE(settle());
  EXPECT_EQ(words().at(QStringLiteral("Stray.vrx")), QStringLiteral("ошибка"));
  select(QStringLiteral("Stray.vrx"));
  EXPECT_EQ(panelVerdict(), QStringLiteral("Статус: ошибка — в файле нет секции [Plugin]\nЗамечания к плагину:\n") +
                                Utf8(LintFindingLinesRu(LintPlugin(text.toStdString()))));
}

}  // namespace
}  // namespace vostrel::gui::test
