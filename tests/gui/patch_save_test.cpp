// Patching, the message log and saving.

#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/gui/gradient_menu_style.h"
#include "hexview/gui/hex_viewer.h"
#include "tests/gui/window_test.h"
#include "tests/support/posix_only.h"
#include "tests/support/skip.h"

namespace vostrel::gui::test {
namespace {

// 0x100 is 256 bytes: the load log shows it as "Размер файла: 00000100", Beyond's offset 0x1000
// lies past it, and FileSizeLimit below takes half of it.
constexpr int kImageSize = 0x100;

// A plugin set with a known outcome: Sample applies its first change and not
// its second, Beyond points past the end, Unticked is never run.
class PatchTest : public WindowTest {
 protected:
  // Each test starts with the three plugins under PhoneA / Rev1 and a firmware file in the work
  // folder; the window is not made here.
  void SetUp() override {
    WindowTest::SetUp();
    // Sample's first SearchData is copied from the firmware's own bytes at 0x20, so it matches and
    // is replaced by DEADBEEF. The second change expects 0000 at 0x30, which the log reports as
    // Not Found. That gives "Patched 4 bytes of 6 target", where 6 = 4 + 2 search bytes.
    writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev1"), QStringLiteral("Sample.vrx"),
                {{"Multi", "2"},
                 {"Offset", "00000020"},
                 {"SearchData", FirmwareHex(0x20, 4)},
                 {"ReplaceData", "DEADBEEF"},
                 {"Offset1", "00000030"},
                 {"SearchData1", "0000"},
                 {"ReplaceData1", "1111"}});
    // Offset 0x1000 = 4096 is past the 256-byte image, so this change logs "No such offset" and
    // counts 1 target byte with 0 patched.
    writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev1"), QStringLiteral("Beyond.vrx"),
                {{"Offset", "00001000"}, {"SearchData", "00"}, {"ReplaceData", "FF"}});
    // This change would match at 0x40, but prepare() never ticks it. Its name is absent from
    // kPatchLines, and patchedImage() leaves 0x40 as it was.
    writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev1"), QStringLiteral("Unticked.vrx"),
                {{"Offset", "00000040"}, {"SearchData", FirmwareHex(0x40, 1)}, {"ReplaceData", "00"}});
    // The path is kept so that tests can reload the same file; kCid49 is what makes the load log
    // and the CID label read "CID 49".
    firmware = writeFirmware(QStringLiteral("firmware.bin"), kImageSize, kCid49);
  }

  // Loads the firmware, chooses PhoneA and ticks Sample and Beyond.
  void prepare() {
    // The load comes first, so that the patch run has an image; the phone is then chosen so its
    // plugin rows exist before they are ticked.
    window().fileChosen(firmware);
    choosePhone(QStringLiteral("PhoneA"));
    tick(QStringLiteral("Sample.vrx"));
    tick(QStringLiteral("Beyond.vrx"));
  }

  // This is the expected result of one run over prepare()'s ticks, rebuilt from a fresh image
  // rather than read back. Only Sample's first change writes anything, 4 bytes at 0x20.
  [[nodiscard]] QByteArray patchedImage() const {
    QByteArray image = Firmware(kImageSize, kCid49);
    image.replace(0x20, 4, QByteArray::fromHex("DEADBEEF"));
    return image;
  }

  // This is the absolute path of firmware.bin inside the work folder.
  QString firmware;
};

// These are the lines one good load puts in the log: success, the CID, the size as eight hex
// digits (0x100 → 00000100), then an empty separator line.
const QStringList kLoadLines{QStringLiteral("Файл успешно загружен"), QStringLiteral("CID 49"),
                             QStringLiteral("Размер файла: 00000100"), QString()};
// These are the lines one run over prepare()'s ticks adds. Beyond comes before Sample, the order
// of the rows. Each plugin is its name, one line per change, a summary counting search bytes, and
// an empty line.
const QStringList kPatchLines{QStringLiteral("Beyond"),
                              QStringLiteral("h00001000 ... No such offset"),
                              QStringLiteral("Patched 0 bytes of 1 target"),
                              QString(),
                              QStringLiteral("Sample"),
                              QStringLiteral("h00000020 ... Ok -> 4 bytes"),
                              QStringLiteral("h00000030 ... Not Found"),
                              QStringLiteral("Patched 4 bytes of 6 target"),
                              QString()};

// This test checks the log of one patch run through the button, then saving it through a scripted
// dialog.
TEST_F(PatchTest, TickedRowsArePatchedTopToBottomAndSaved) {
  prepare();
  auto* saveButton = find<QPushButton>("saveButton");
  // Save is refused until a patch run has happened.
  EXPECT_FALSE(saveButton->isEnabled());
  QTest::mouseClick(find<QPushButton>("patchButton"), Qt::LeftButton);

  // The load lines are kept and the run's lines follow them.
  EXPECT_EQ(logLines(), kLoadLines + kPatchLines);
  // The hidden texts: the bytes found at each tried offset.
  const auto& entries = window().patcher().log.entries();
  // 13 = 4 load lines + 9 patch lines. entries[9] is the "h00000020" line (4 + 5), entries[10] the
  // "h00000030" line, and entries[5] Beyond's offset line, which has no bytes to show because its
  // offset is outside the image.
  ASSERT_EQ(entries.size(), 13u);
  EXPECT_EQ(QString::fromStdString(entries[9].hex), FirmwareHex(0x20, 4));
  EXPECT_EQ(QString::fromStdString(entries[10].hex), FirmwareHex(0x30, 2));
  EXPECT_TRUE(entries[5].hex.empty());
  EXPECT_TRUE(saveButton->isEnabled());

  // The next save dialog answers with this path.
  const QString out = work.path(QStringLiteral("out.bin"));
  dialogs.files = {out};
  QTest::mouseClick(saveButton, Qt::LeftButton);
  EXPECT_EQ(work.read(QStringLiteral("out.bin")), patchedImage());
  // The patched image goes only to the chosen path; the loaded file keeps its bytes.
  EXPECT_EQ(work.read(QStringLiteral("firmware.bin")), Firmware(kImageSize, kCid49)) << "the chosen file is kept";
  // Exactly one save dialog with this title and filter is expected, and no message box, so nothing
  // asked before writing a new file.
  ASSERT_EQ(dialogs.callsOf(DialogCall::Kind::Save).size(), 1u);
  EXPECT_EQ(dialogs.callsOf(DialogCall::Kind::Save)[0].title, QStringLiteral("Сохранить как:"));
  EXPECT_EQ(dialogs.callsOf(DialogCall::Kind::Save)[0].filter, QStringLiteral("All (*)"));
  EXPECT_EQ(dialogs.callsOf(DialogCall::Kind::Message).size(), 0u);
}

// This test checks that a second run starts from the image the first run left, not from the file.
TEST_F(PatchTest, RunsAccumulateInTheImage) {
  prepare();
  window().patch();
  window().patch();
  const QStringList lines = logLines();
  // 4 + 2 × 9 = 22 lines; both runs are logged in full.
  ASSERT_EQ(lines.size(), kLoadLines.size() + 2 * kPatchLines.size());
  // Index 4 + 9 + 5 = 18 is Sample's 0x20 line in the second run; DEADBEEF is now there, so the
  // search bytes no longer match.
  EXPECT_EQ(lines.mid(kLoadLines.size() + kPatchLines.size() + 5, 1),
            QStringList({QStringLiteral("h00000020 ... Not Found")}))
      << "the bytes written by the first run are no longer the search bytes";
}

// With no ticked row the run adds no lines to the log, but it still counts as a run for enabling
// Save.
TEST_F(PatchTest, NothingTickedStillEnablesSave) {
  window().fileChosen(firmware);
  choosePhone(QStringLiteral("PhoneA"));
  window().patch();
  EXPECT_EQ(logLines(), kLoadLines);
  EXPECT_TRUE(find<QPushButton>("saveButton")->isEnabled());
}

// The load fails, and the expected log holds only the run's lines, so no load lines are left.
// Every offset is then outside an empty image: 0 of 6.
TEST_F(PatchTest, WithoutALoadedImageEveryChangeIsOutside) {
  window().fileChosen(work.path(QStringLiteral("missing.bin")));
  choosePhone(QStringLiteral("PhoneA"));
  tick(QStringLiteral("Sample.vrx"));
  window().patch();
  EXPECT_EQ(logLines(), QStringList({QStringLiteral("Sample"), QStringLiteral("h00000020 ... No such offset"),
                                     QStringLiteral("h00000030 ... No such offset"),
                                     QStringLiteral("Patched 0 bytes of 6 target"), QString()}));
  // An outside offset leaves the empty image empty.
  EXPECT_EQ(window().patcher().image.size(), 0u) << "nothing is written into a phantom image";
}

// A load that fails after a good one: the window shows no file, and a save
// explains that there is nothing to save instead of writing an empty file.
TEST_F(PatchTest, AfterAFailedLoadNothingIsLoadedAndSaveWritesNothing) {
  // Named pipes are made only on POSIX systems, so the test is skipped on Windows.
  VOSTREL_SKIP_ON_WINDOWS(vostrel::test::kPosixOnly);
  const QString pipe = work.path(QStringLiteral("pipe.bin"));
  // The pipe exists under a file name but is not a regular file; the expected box for it differs
  // from the missing-file one.
  ASSERT_TRUE(vostrel::test::MakeFifo(QFile::encodeName(pipe).toStdString()));
  // Writing a file inside "a folder" creates that folder, so the folder case points at an existing
  // directory.
  work.write(QStringLiteral("a folder/inside"), "x");
  struct Case {
    const char* name;
    QString path;
    const char* box;
  };
  // Each case is a path that exists or not, with the box text its load must show.
  const Case cases[] = {
      {"missing file", work.path(QStringLiteral("missing.bin")), "File name not found!"},
      {"folder", work.path(QStringLiteral("a folder")), "File name not found!"},
      {"named pipe", pipe, "File cannot be read!"},
  };
  auto* label = find<QLabel>("cidLabel");
  auto* fileBox = find<QLineEdit>("fileNameBox");
  auto* saveButton = find<QPushButton>("saveButton");
  const QString target = work.path(QStringLiteral("out.bin"));
  // One run first makes Save enabled and the image patched, so each case shows a failure replacing
  // a good load.
  prepare();
  window().patch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good reload before each case: the CID label and the enabled Save confirm the state that
    // the failure must undo.
    window().fileChosen(firmware);
    ASSERT_EQ(label->text(), QStringLiteral("CID 49"));
    ASSERT_TRUE(saveButton->isEnabled());

    // Only the failed load's calls are counted: one box, nothing else.
    dialogs.calls.clear();
    window().fileChosen(c.path);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, QString::fromUtf8(c.box));
    EXPECT_EQ(label->text(), QString()) << "no CID: nothing is loaded";
    EXPECT_EQ(fileBox->text(), QStringLiteral("Имя файла")) << "no file, as at start";
    // The failed load also empties the log.
    EXPECT_TRUE(logLines().isEmpty());

    // The button, and the menu entry the S key runs too.
    for (const auto& save : {std::function<void()>([&] { QTest::mouseClick(saveButton, Qt::LeftButton); }),
                             std::function<void()>([&] { window().menuEntry(5)->trigger(); })}) {
      // A path and a yes are scripted, so if a save dialog or a replace question did come, the
      // file would be written; the assertions show neither comes.
      dialogs.calls.clear();
      dialogs.files = {target};
      dialogs.answers = {true};
      save();
      ASSERT_EQ(dialogs.calls.size(), 1u) << "no save dialog";
      EXPECT_EQ(dialogs.calls[0].kind, DialogCall::Kind::Message);
      EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("Файл прошивки не загружен: сохранять нечего"));
      EXPECT_EQ(dialogs.calls[0].title, QStringLiteral(" "));
      EXPECT_EQ(dialogs.calls[0].icon, vostrel::BoxIcon::Information);
      EXPECT_FALSE(QFileInfo::exists(target)) << "nothing written";
    }
    // Answers left unused are dropped, so they cannot answer a dialog in the next case.
    dialogs.files.clear();
    dialogs.answers.clear();
  }

  // A good load afterwards shows the file again and saves it.
  window().fileChosen(firmware);
  // The fresh load replaces the patched image, so the unpatched bytes are what gets saved. out.bin
  // was never written, so no replace question needs an answer.
  EXPECT_EQ(label->text(), QStringLiteral("CID 49"));
  EXPECT_EQ(fileBox->text(), firmware);
  dialogs.calls.clear();
  dialogs.files = {target};
  window().save();
  EXPECT_TRUE(dialogs.callsOf(DialogCall::Kind::Message).empty());
  EXPECT_EQ(work.read(QStringLiteral("out.bin")), Firmware(kImageSize, kCid49));
}

// Each save's dialog receives one answer. The built name from phone and revision is proposed only
// at first, a cancel leaves no proposal, and a completed save makes its own path the next
// proposal.
TEST_F(PatchTest, SaveDialogProposesTheBuiltNameThenTheLastPath) {
  prepare();
  window().patch();
  const QString first = work.path(QStringLiteral("first.bin"));
  // Each step: the answer given, then the name the dialog had proposed.
  const std::vector<std::pair<std::optional<QString>, QString>> steps{
      {std::nullopt, QStringLiteral("Main_PhoneA_Rev1_patched.bin")},
      {first, QString()},
      {std::nullopt, first},
      {std::nullopt, QString()},
  };
  for (const auto& [answer, proposed] : steps) {
    // One answer per save; nullopt stands for Cancel.
    dialogs.files = {answer};
    window().save();
    EXPECT_EQ(dialogs.calls.back().kind, DialogCall::Kind::Save);
    EXPECT_EQ(dialogs.calls.back().text, proposed);
  }
  // Only the second step wrote a file, with the image of the single patch run.
  EXPECT_EQ(work.read(QStringLiteral("first.bin")), patchedImage());
}

// This test checks that an existing file is overwritten only after the user says yes.
TEST_F(PatchTest, ReplacingAFileIsAskedFirst) {
  prepare();
  window().patch();
  // The 1000 bytes are longer than the 256-byte image, so any old tail left behind by the write
  // would show in the final comparison.
  const QByteArray longer(1000, 'x');
  const QString target = work.write(QStringLiteral("existing.bin"), longer);

  // No: the dialog comes back with the same name; then Cancel.
  dialogs.files = {target, std::nullopt};
  // The replace question is answered with no.
  dialogs.answers = {false};
  window().save();
  // Three calls are expected: the save dialog, the replace question, and the save dialog shown
  // again.
  ASSERT_EQ(dialogs.calls.size(), 3u);
  EXPECT_EQ(dialogs.calls[1].kind, DialogCall::Kind::Question);
  EXPECT_EQ(dialogs.calls[1].title, QStringLiteral("Сохранить как:"));
  EXPECT_EQ(dialogs.calls[1].icon, vostrel::BoxIcon::Warning);
  EXPECT_TRUE(dialogs.calls[1].text.contains(QStringLiteral("existing.bin")));
  EXPECT_TRUE(dialogs.calls[1].text.contains(QStringLiteral("уже существует"))) << "Qt's own words, in Russian";
  EXPECT_EQ(dialogs.calls[2].kind, DialogCall::Kind::Save);
  // The reopened dialog proposes the name that was just refused.
  EXPECT_EQ(dialogs.calls[2].text, target);
  // A refused replace leaves the old file untouched.
  EXPECT_EQ(work.read(QStringLiteral("existing.bin")), longer);

  // Yes: exactly the image's bytes, the longer old content gone.
  dialogs.files = {target};
  // Yes overwrites: the file is exactly 256 bytes, with none of the 1000 'x' left.
  dialogs.answers = {true};
  window().save();
  EXPECT_EQ(work.read(QStringLiteral("existing.bin")), patchedImage());
}

#ifndef _WIN32
// A limit on the size of files this process writes, for as long as it lives:
// a save past it fails with EFBIG (as on a full disk), whoever runs the tests.
class FileSizeLimit {
 public:
  // The current soft and hard limits are saved for the destructor. SIGXFSZ is ignored because a
  // write past RLIMIT_FSIZE otherwise raises it, and its default action ends the process; ignored,
  // the write fails with EFBIG instead. The hard limit is kept as it was, since a process without
  // privilege could not raise it again.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    m_signalBefore = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, m_before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is restored before the signal handler, so no write runs under the limit with SIGXFSZ
  // back at its default action.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    ::signal(SIGXFSZ, m_signalBefore);
  }
  // Copies are refused so that the restore happens once, from the single object that saved the old
  // values.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_before{};
  sighandler_t m_signalBefore = SIG_DFL;
};

// Each case is a save that cannot complete; the tests expect one warning box naming the target and
// its reason, and no change at the target.
TEST_F(PatchTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
  prepare();
  window().patch();
  const QString existing = work.write(QStringLiteral("old.bin"), "old content");
  const QString pipe = work.path(QStringLiteral("pipe.bin"));
  // 0600 is read and write for the owner only; the pipe is a target that exists but is not a
  // regular file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString readOnly = work.path(QStringLiteral("read-only"));
  // With mode 0555 the folder can be listed and entered, but no file can be created in it.
  ASSERT_TRUE(QDir().mkpath(readOnly));
  ::chmod(QFile::encodeName(readOnly).constData(), 0555);
  // Expected reasons use the platform's own errno wording, so the comparison holds on any locale's
  // messages from std::generic_category.
  const auto system = [](int error) { return QString::fromStdString(std::generic_category().message(error)); };
  struct Case {
    const char* name;
    QString target;
    QByteArray before;  // empty: no regular file there
    QString why;        // the last part of the box
    // Only the first case installs a file size limit while saving.
    bool writeFails = false;
    bool notAsRoot = false;  // root may write anywhere
  };
  // The 300-character name is longer than file systems here accept, so the OS reports
  // ENAMETOOLONG. The existing file and the pipe are replaced only after the scripted yes.
  const Case cases[] = {
      {"existing file, the write fails", existing, "old content", system(EFBIG), true},
      {"named pipe", pipe, {}, QStringLiteral("it is a named pipe (FIFO), not a regular file")},
      {"missing folder", work.path(QStringLiteral("no/such/folder/out.bin")), {},
       QStringLiteral("Папка не найдена (") + system(ENOENT) + QLatin1Char(')')},
      {"name too long", work.path(QString(300, QLatin1Char('n'))), {},
       QStringLiteral("Слишком длинное имя файла (") + system(ENAMETOOLONG) + QLatin1Char(')')},
      {"read-only folder", readOnly + QStringLiteral("/out.bin"), {},
       QStringLiteral("Нет прав доступа (its folder cannot be written: ") + system(EACCES) + QLatin1Char(')'), false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The read-only case is skipped, rather than failed, when the tests run with effective UID 0.
    if (c.notAsRoot && ::geteuid() == 0) continue;
    dialogs.calls.clear();
    dialogs.files = {c.target};
    dialogs.answers = {true};
    {
      std::optional<FileSizeLimit> limit;
      // kImageSize / 2 = 128 bytes, half the image, so the write fails partway through.
      if (c.writeFails) limit.emplace(kImageSize / 2);
      window().save();
    }
    const auto boxes = dialogs.callsOf(DialogCall::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    // The box holds the headline, the target path, an empty line and the reason.
    EXPECT_EQ(boxes[0].text, QStringLiteral("Образ не сохранён в файл\n") + c.target + QStringLiteral("\n\n") + c.why);
    EXPECT_EQ(boxes[0].icon, vostrel::BoxIcon::Warning);
    QFile file(c.target);
    // A non-empty `before` means an old regular file: a failed write must leave its content
    // exactly as it was.
    if (!c.before.isEmpty()) {
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), c.before);
    } else if (c.target == pipe) {
      EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile()) << "the pipe stays a pipe";
    } else {
      EXPECT_FALSE(file.exists());
    }
  }
  // Nothing was left behind beside the targets.
  EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3)
      << "firmware.bin, the old file and the pipe";
}
#endif  // named pipes, file size limits and modes: POSIX only

// This test checks what each gesture does on every log line.
TEST_F(PatchTest, DoubleClickOrEnterOnAResultLine) {
  prepare();
  window().patch();
  auto* log = find<QListView>("messageLog");
  vostrel::HexViewer& viewer = window().hexViewer();
  // This reads a label of the hex viewer by its object name.
  const auto status = [&](const char* name) { return viewer.findChild<QLabel*>(QString::fromLatin1(name))->text(); };

  // Enter on the selected line does what a double-click on it does.
  const struct {
    const char* name;
    std::function<void(const QModelIndex&)> act;
  } gestures[] = {
      {"double-click",
       [&](const QModelIndex& index) {
         // As the system delivers it: a click, then the second press.
         const QPoint where = log->visualRect(index).center();
         QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, where);
         QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, where);
       }},
      {"Return",
       [&](const QModelIndex& index) {
         // The log gets the focus and the row is made current, so the key goes to the log with
         // this line selected.
         log->setFocus();
         log->setCurrentIndex(index);
         QTest::keyClick(log, Qt::Key_Return);
       }},
      {"keypad Enter",
       [&](const QModelIndex& index) {
         log->setFocus();
         log->setCurrentIndex(index);
         // Keypad Enter arrives with KeypadModifier, as it does from a real keypad.
         QTest::keyClick(log, Qt::Key_Enter, Qt::KeypadModifier);
       }},
  };
  // What each line does: the box, the hex viewer or nothing.
  for (const auto& gesture : gestures) {
    // Every row is tried, including the load lines, empty lines, plugin names and summaries, which
    // must do nothing.
    for (int row = 0; row < log->model()->rowCount(); ++row) {
      const QString line = logLines().at(row);
      SCOPED_TRACE(std::string(gesture.name) + ": " + line.toStdString());
      dialogs.calls.clear();
      // Hiding the viewer first makes its visibility reflect only this gesture.
      viewer.doHide();
      const QModelIndex index = log->model()->index(row, 0);
      // The row is scrolled into view so that its visualRect lies inside the viewport for the
      // click.
      log->scrollTo(index);
      gesture.act(index);
      // An outside offset gets the box. Any other line starting with 'h' opens the viewer. Every
      // other line does neither.
      const bool outside = line.endsWith(QStringLiteral(" ... No such offset"));
      const bool result = line.startsWith(QLatin1Char('h')) && !outside;
      ASSERT_EQ(dialogs.calls.size(), outside ? 1u : 0u);
      if (outside) {
        EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("Размер файла меньше искомого смещения"));
        EXPECT_EQ(dialogs.calls[0].title, QStringLiteral(" "));
        EXPECT_EQ(dialogs.calls[0].icon, vostrel::BoxIcon::Information);
      }
      EXPECT_EQ(viewer.isVisible(), result);
      if (result) {
        // mid(1, 8) is the eight hex digits after 'h', such as "00000020" for Sample's first
        // change.
        EXPECT_EQ(status("statusStart"), QStringLiteral("Block start: ") + line.mid(1, 8));
        const bool notFound = line.endsWith(QStringLiteral(" ... Not Found"));
        // A Not Found line shows "Patched: No"; the Ok line shows "Yes".
        EXPECT_EQ(status("statusPatched"), QStringLiteral("Patched: ") + (notFound ? "No" : "Yes"));
      }
    }
  }
  // A new firmware file hides the viewer.
  const QStringList lines = logLines();
  // The Ok line is Sample's 0x20 change; opening it directly by row shows the viewer before the
  // reload.
  const auto okRow = std::find_if(lines.begin(), lines.end(),
                                  [](const QString& line) { return line.contains(QStringLiteral(" ... Ok -> ")); });
  ASSERT_NE(okRow, lines.end());
  window().openLogLine(static_cast<int>(okRow - lines.begin()));
  ASSERT_TRUE(viewer.isVisible());
  window().fileChosen(firmware);
  EXPECT_FALSE(viewer.isVisible());
}

// This test covers an offset written with four digits instead of eight.
TEST_F(PatchTest, OffsetTextsOfOtherLengthsAreNotResultLines) {
  writePlugin(QStringLiteral("PhoneA"), QStringLiteral("Rev2"), QStringLiteral("Short.vrx"),
              {{"Offset", "2000"}, {"SearchData", "00"}, {"ReplaceData", "FF"}});
  window().fileChosen(firmware);
  choosePhone(QStringLiteral("PhoneA"));
  // Rev2 is the second revision tab, index 1; Short.vrx sits there.
  find<QTabWidget>("revisionTabs")->setCurrentIndex(1);
  tick(QStringLiteral("Short.vrx"));
  window().patch();
  // The offset is logged as written, "h2000", not padded to eight digits.
  ASSERT_TRUE(logLines().contains(QStringLiteral("h2000 ... No such offset")));
  window().openLogLine(static_cast<int>(logLines().indexOf(QStringLiteral("h2000 ... No such offset"))));
  // That line opens no box, even though its offset is outside the image.
  EXPECT_TRUE(dialogs.calls.empty());
}

// This test checks the log's context menu and its single clear entry.
TEST_F(PatchTest, ContextMenuClearsTheLog) {
  prepare();
  window().patch();
  auto* log = find<QListView>("messageLog");
  ASSERT_FALSE(logLines().isEmpty());
  QString chosen;
  QColor base;
  // A zero timer runs once the right-click's popup is open and its loop is running, so it can act
  // on the menu and close it.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // If the menu does not use GradientMenuStyle, `base` stays invalid and the colour check below
    // fails.
    if (auto* style = qobject_cast<GradientMenuStyle*>(menu->style())) base = style->base();
    auto* clear = menu->findChild<QAction*>(QStringLiteral("logMenuClear"));
    ASSERT_NE(clear, nullptr);
    chosen = clear->text();
    // Making Clear the active action and pressing Return chooses it as a keyboard user would.
    menu->setActiveAction(clear);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // The point (20, 200) lies inside the log's viewport, where the context menu opens.
  QTest::mouseClick(log->viewport(), Qt::RightButton, {}, QPoint(20, 200));
  EXPECT_EQ(chosen, QStringLiteral("Очистить"));
  EXPECT_EQ(base, GradientMenuStyle::kGrey);
  EXPECT_TRUE(logLines().isEmpty());
  // The patcher's own log is emptied too, not only the view's rows.
  EXPECT_EQ(window().patcher().log.size(), 0u);
}

}  // namespace
}  // namespace vostrel::gui::test
