// Taking plugins off: "Снять патч" against what vostrel-cli patch --reverse
// does with the same plugins.

#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/patch_into_copy.h"
#include "text/gui/qt_text.h"
#include "tests/gui/window_test.h"
#include "tests/support/recording_boxes.h"

namespace vostrel::gui::test {
namespace {

constexpr int kImageSize = 0x100;
constexpr int kTakeOffEntry = 4;

// Base writes two changes, Over writes over what Base wrote (so the plugins
// must come off in the other order), Grows writes past the image's end.
class TakeOffTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const auto plugin = [this](const char* name, const std::vector<std::pair<QString, QString>>& keys) {
      return writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev1"), QString::fromLatin1(name), keys);
    };
    plugins = {
        plugin("Base.vrx", {{"Multi", "2"},
                            {"Offset", "00000020"},
                            {"SearchData", FirmwareHex(0x20, 4)},
                            {"ReplaceData", "DEADBEEF"},
                            {"Offset1", "00000030"},
                            {"SearchData1", FirmwareHex(0x30, 2)},
                            {"ReplaceData1", "1111"}}),
        plugin("Grows.vrx", {{"Offset", "000000FE"}, {"SearchData", FirmwareHex(0xFE, 2) + QStringLiteral("00")}, {"ReplaceData", "AABBCC"}}),
        plugin("Over.vrx", {{"Offset", "00000022"}, {"SearchData", "BEEF"}, {"ReplaceData", "F00D"}}),
    };
    firmware = writeFirmware(QStringLiteral("firmware.bin"), kImageSize, kCid49);
  }

  void chooseAndTick(const QString& file, const QStringList& names) {
    window().fileChosen(file);
    choosePhone(QStringLiteral("PhoneA"));
    for (const QString& name : names) tick(name);
  }

  QAction* takeOffEntry() {
    QAction* entry = window().menuEntry(kTakeOffEntry);
    EXPECT_TRUE(entry->text().startsWith(QStringLiteral("Снять патч")));
    return entry;
  }

  void saveAs(const QString& path) {
    dialogs.files = {path};
    QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
  }

  // The lines vostrel-cli patch --reverse logs for `file` and `pluginPaths`,
  // from the run it makes.
  static QStringList ReverseRunLines(const QString& file, const QStringList& pluginPaths) {
    vostrel::test::RecordingBoxes boxes;
    vostrel::Patcher patcher(boxes);
    const PluginsReader read = [&pluginPaths] {
      std::vector<ReadPlugin> read;
      for (const QString& path : pluginPaths) read.push_back({path.toStdString(), PluginFile(ToPath(path))});
      return std::optional(std::move(read));
    };
    const CopyRun run = PatchIntoCopy(patcher, ToPath(file), read, Direction::TakeOff, {});
    EXPECT_TRUE(run.loaded);
    EXPECT_TRUE(boxes.shown.empty());
    QStringList lines;
    for (const LogEntry& entry : patcher.log.entries()) lines << QString::fromStdString(entry.text);
    return lines;
  }

  QStringList plugins;  // full paths, in the table's order
  QString firmware;
};

// Patched, saved, opened again and taken off with the same plugins, then
// saved: the image before, byte for byte, and the lines of the reverse run.
TEST_F(TakeOffTest, TakingOffWhatWasPatchedGivesTheImageBack) {
  const QStringList names{QStringLiteral("Base.vrx"), QStringLiteral("Grows.vrx"), QStringLiteral("Over.vrx")};
  chooseAndTick(firmware, names);
  window().patch();
  ASSERT_EQ(window().patcher().tally().applied, 4);
  const QString patched = work.path(QStringLiteral("patched.bin"));
  saveAs(patched);
  ASSERT_EQ(work.read(QStringLiteral("patched.bin")).size(), kImageSize + 1) << "Grows grew it";

  window().fileChosen(patched);
  window().patcher().resetTally();
  takeOffEntry()->trigger();
  const QStringList lines = logLines();
  EXPECT_EQ(lines, ReverseRunLines(patched, plugins));
  // The last plugin first, the cut after Grows' change.
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^[A-Z][a-z]+$"))),
            QStringList({QStringLiteral("Over"), QStringLiteral("Grows"), QStringLiteral("Base")}));
  EXPECT_TRUE(lines.contains(QStringLiteral("Cut 1 bytes at the end: size 00000100")));
  EXPECT_TRUE(window().patcher().tally().allApplied());

  saveAs(work.path(QStringLiteral("back.bin")));
  EXPECT_EQ(work.read(QStringLiteral("back.bin")), Firmware(kImageSize, kCid49));
  EXPECT_TRUE(dialogs.callsOf(DialogCall::Kind::Message).empty());
}

// Plugins whose bytes are not in the image are refused change by change, as
// the reverse run refuses them, and the image stays as it was; the command
// waits for a firmware and enables saving as a patch run does.
TEST_F(TakeOffTest, PluginsNotInTheImageAreRefusedAndLeaveItAsItWas) {
  EXPECT_FALSE(takeOffEntry()->isEnabled()) << "no firmware yet";
  chooseAndTick(firmware, {QStringLiteral("Base.vrx"), QStringLiteral("Over.vrx")});
  EXPECT_TRUE(takeOffEntry()->isEnabled());
  EXPECT_FALSE(find<QPushButton>("saveButton")->isEnabled());

  takeOffEntry()->trigger();
  const QStringList lines = logLines();
  EXPECT_EQ(lines, ReverseRunLines(firmware, {plugins[0], plugins[2]}));
  EXPECT_EQ(lines.filter(QStringLiteral(" ... Not Found")).size(), 3);
  EXPECT_EQ(window().patcher().tally().notFound, 3);
  EXPECT_EQ(window().patcher().tally().applied, 0);
  EXPECT_TRUE(find<QPushButton>("saveButton")->isEnabled());

  saveAs(work.path(QStringLiteral("same.bin")));
  EXPECT_EQ(work.read(QStringLiteral("same.bin")), Firmware(kImageSize, kCid49));
}

}  // namespace
}  // namespace vostrel::gui::test
