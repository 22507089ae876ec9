// The server plugin list window and the menu's full update, offscreen, against
// a real HTTP server on 127.0.0.1.

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "app/gui/program.h"
#include "app/gui/qt_dialogs.h"
#include "tests/gui/window_test.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"
#include "update/gui/server_plugin_list.h"

namespace vostrel::gui::test {
namespace {

using Notices = std::vector<std::pair<QString, QString>>;  // caption, text

constexpr const char* kRestart = "Необходимо перезагрузить программу";
constexpr const char* kWebList = "K750\r\n(\r\nR1\r\n(\r\na.vrx\r\n)\r\n)\r\nW800\r\n";
const std::vector<TreeItem> kWebTree{{"K750", {{"R1", {{"a.vrx", {}}}}}}, {"W800", {}}};
// Nothing listens on port 1: every fetch is refused at once.
constexpr const char* kUnreachable = "http://127.0.0.1:1/vostrel/plugins/";

class ServerPluginListTest : public WindowTest {
 protected:
  // Serves links.lst (the lines after the base URL), the files it names and web.lst.
  void serve(const std::vector<std::string>& links, bool withFiles = true) {
    std::string list;
    for (const std::string& line : links) {
      list += base + line + "\r\n";
      if (withFiles) served.write("vostrel/plugins/" + line, "plugin " + line);
    }
    served.write("vostrel/plugins/links.lst", list);
    served.write("vostrel/plugins/web.lst", kWebList);
  }
  // The main window with the update server at `url`.
  MainWindow& windowFor(const std::string& url) {
    const vostrel::test::ScopedVariable variable("VOSTREL_UPDATE_BASE_URL", url);
    return window();
  }
  // Opens the list window; `whileOpen` runs once it shows.
  void open(MainWindow& w, const std::function<void(ServerPluginList&)>& whileOpen) {
    ServerPluginList& list = w.serverPluginList();
    QTimer::singleShot(0, &list, [&list, whileOpen] { whileOpen(list); });
    w.showServerPluginList();
  }
  Notices notices() const {
    Notices result;
    for (const DialogCall& call : dialogs.callsOf(DialogCall::Kind::Message)) result.emplace_back(call.title, call.text);
    return result;
  }

  vostrel::test::TempFolder served;
  vostrel::test::HttpServer server{served.path()};
  std::string base = server.url("/vostrel/plugins/");
};

// A working server: the notices, then the program ends. A server that is
// down: its error, the window stays open (closed here by hand, which fetches
// web.lst and fails again) and the program goes on: nothing was fetched.
TEST_F(ServerPluginListTest, DownloadAllTellsItsNoticesInOrderAndEndsTheProgramWhenAFileCame) {
  const struct {
    const char* name;
    bool reachable;
    Notices notices;
    std::vector<TreeItem> tree;
  } cases[] = {
      {"working server",
       true,
       {{"Update Info", kRestart}, {"Update info", kRestart}},
       kWebTree},
      {"unreachable server",
       false,
       {{"Error", "Can't open URL!"}, {"Error", "Can't open URL!"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve({"K750/R1/a.vrx", "K750/R1/b.vrx"});
    MainWindow& w = windowFor(c.reachable ? base : kUnreachable);
    bool shown = false;
    bool openAfterwards = false;
    open(w, [&](ServerPluginList& list) {
      shown = list.isVisible();
      list.findChild<QPushButton*>(QStringLiteral("downloadAllButton"))->click();
      openAfterwards = list.isVisible();
      list.close();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(notices(), c.notices);
    EXPECT_EQ(openAfterwards, !c.reachable);
    EXPECT_FALSE(w.serverPluginList().isVisible());
    EXPECT_EQ(w.isVisible(), !c.reachable) << "the program ends only when a file came";
    EXPECT_EQ(w.serverPluginList().tree(), c.tree);
    const bool stored = QFile::exists(program.path(QStringLiteral("Plugins/K750/R1/b.vrx")));
    EXPECT_EQ(stored, c.reachable);
    if (stored) {
      EXPECT_EQ(program.read(QStringLiteral("Plugins/K750/R1/b.vrx")), "plugin K750/R1/b.vrx");
    }
    TearDown();
    dialogs.calls.clear();
    QDir(program.path(QStringLiteral("Plugins"))).removeRecursively();
  }
}

// Real message boxes, each answered (OK) once it shows; what they said and
// whether the main window was on screen meanwhile are kept.
class BoxAnswerer final : public QObject {
 public:
  struct Notice {
    QString caption;
    QString text;
    bool mainWindowVisible;
  };
  explicit BoxAnswerer(const QWidget* const& mainWindow) : m_mainWindow(mainWindow) {
    qApp->installEventFilter(this);
  }
  ~BoxAnswerer() override { qApp->removeEventFilter(this); }
  std::vector<Notice> notices;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::Show) {
      notices.push_back({box->windowTitle(), box->text(), m_mainWindow != nullptr && m_mainWindow->isVisible()});
      QTimer::singleShot(0, box, &QMessageBox::accept);
    }
    return false;
  }

 private:
  const QWidget* const& m_mainWindow;
};

// The program as it runs: its own event loop, real boxes. Once "Загрузить все"
// has told its notices, with the main window on screen all the while, the
// event loop ends by itself. A program that stays idle instead is ended by
// the guard, with a code of its own.
TEST_F(ServerPluginListTest, DownloadAllEndsTheRunningProgramOnceItsNoticesAreAnswered) {
  constexpr int kStillRunning = 99;
  const struct {
    const char* name;
    bool reachable;
    Notices notices;
  } cases[] = {
      {"working server", true, {{"Update Info", kRestart}, {"Update info", kRestart}}},
      // The window stays open (closed here by hand) and the program goes on.
      {"unreachable server", false, {{"Error", "Can't open URL!"}, {"Error", "Can't open URL!"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve({"K750/R1/a.vrx"});
    QtDialogs boxes;
    const QWidget* mainWindow = nullptr;
    BoxAnswerer answerer(mainWindow);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
    bool menuReturned = false;
    bool mainVisibleAfterwards = true;

    vostrel::test::SetVariable("VOSTREL_UPDATE_BASE_URL", c.reachable ? base.c_str() : kUnreachable);
    const int code = RunVostrel({QStringLiteral("vostrel")}, boxes, program.path(), [&](MainWindow& w) {
      mainWindow = &w;
      vostrel::test::SetVariable("VOSTREL_UPDATE_BASE_URL", nullptr);
      QTimer::singleShot(0, &w, [&] {
        ServerPluginList& list = w.serverPluginList();
        QTimer::singleShot(0, &list, [&list] {
          list.findChild<QPushButton*>(QStringLiteral("downloadAllButton"))->click();
          list.close();
        });
        w.menuEntry(9)->trigger();
        menuReturned = true;
        mainVisibleAfterwards = w.isVisible();
        if (mainVisibleAfterwards) QCoreApplication::exit(kStillRunning);
        guard.start(10000);
      });
    });
    mainWindow = nullptr;

    EXPECT_EQ(code, c.reachable ? 0 : kStillRunning) << "the event loop ended by itself only when a file came";
    EXPECT_TRUE(menuReturned);
    EXPECT_EQ(mainVisibleAfterwards, !c.reachable);
    Notices told;
    for (const BoxAnswerer::Notice& notice : answerer.notices) {
      told.emplace_back(notice.caption, notice.text);
      EXPECT_TRUE(notice.mainWindowVisible) << notice.caption.toStdString();
    }
    EXPECT_EQ(told, c.notices);
    QDir(program.path(QStringLiteral("Plugins"))).removeRecursively();
  }
}

TEST_F(ServerPluginListTest, FirstOpeningIsEmptyTheSecondShowsTheFetchedTree) {
  serve({});
  MainWindow& w = windowFor(base);
  std::vector<std::vector<TreeItem>> seen;
  for (int opening = 0; opening < 2; ++opening) {
    open(w, [&](ServerPluginList& list) {
      seen.push_back(list.tree());
      list.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
  }
  EXPECT_EQ(seen, (std::vector<std::vector<TreeItem>>{{}, kWebTree}));
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(w.isVisible()) << "Отмена does not end the program";
  EXPECT_EQ(program.read(QStringLiteral("Plugins/web.lst")), kWebList);
}

TEST_F(ServerPluginListTest, MenuDownloadFillsThePluginsFolderThenEndsTheProgram) {
  const struct {
    const char* name;
    bool missingFiles;  // the list names two files the server lacks
  } cases[] = {{"every file there", false}, {"two files missing: one summary box first", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve({"K750/R1/a.vrx", "W800/R2/c.vrx"});
    if (c.missingFiles) {
      const std::string list = vostrel::test::ReadFile(served.path() / "vostrel/plugins/links.lst");
      served.write("vostrel/plugins/links.lst", list + base + "K750/R1/b.vrx\r\n" + base + "K750/R1/d.vrx\r\n");
    }
    MainWindow& w = windowFor(base);
    QAction* entry = w.menuEntry(10);
    ASSERT_EQ(entry->text(), QStringLiteral("Загрузить доступные..."));
    entry->trigger();

    const Notices got = notices();
    ASSERT_EQ(got.size(), c.missingFiles ? 2U : 1U);
    EXPECT_EQ(got.back(), (std::pair<QString, QString>{"Update Info", kRestart}));
    if (c.missingFiles) {
      EXPECT_EQ(got.front().first, "Error");
      // In the window's words: vostrel-cli's "HTTP status 404" is not shown.
      for (const char* url : {"K750/R1/b.vrx: сервер ответил кодом HTTP 404", "K750/R1/d.vrx: сервер ответил кодом HTTP 404"}) {
        EXPECT_TRUE(got.front().second.contains(QString::fromStdString(base + url))) << got.front().second.toStdString();
      }
      EXPECT_TRUE(got.front().second.startsWith(QStringLiteral("Не загружено:\n"))) << got.front().second.toStdString();
      EXPECT_FALSE(got.front().second.contains(QStringLiteral("status"))) << got.front().second.toStdString();
    }
    EXPECT_FALSE(w.isVisible()) << "the program ends after the notice";
    for (const char* file : {"K750/R1/a.vrx", "W800/R2/c.vrx"}) {
      EXPECT_EQ(program.read(QStringLiteral("Plugins/") + file), QByteArray("plugin ") + file);
    }
    TearDown();
    dialogs.calls.clear();
    QDir(program.path(QStringLiteral("Plugins"))).removeRecursively();
  }
}

// An update that fetched nothing changed nothing on disk: the box says so,
// and the program goes on (an unsaved patched image is not lost).
TEST_F(ServerPluginListTest, MenuDownloadThatFetchedNothingKeepsTheProgramRunning) {
  // Answers after 2 s: "Прервать" comes while links.lst is on its way.
  vostrel::test::HttpServer farServer(served.path(), {.delayMilliseconds = 2000});
  const std::string farBase = farServer.url("/vostrel/plugins/");
  const QString nothing = QString::fromUtf8(update_text::kNothingFetched);
  const struct {
    const char* name;
    std::string url;
    bool cancel;  // "Прервать" as soon as the progress shows
    Notices notices;
  } cases[] = {
      {"the server is down", kUnreachable, false, {{"Error", "Can't open URL!"}}},
      {"every file missing", base, false,
       {{"Error", QString::fromStdString("Не загружено:\n" + base + "K750/R1/b.vrx: сервер ответил кодом HTTP 404\n\n") +
                      nothing}}},
      {"cancelled before the first file", farBase, true,
       {{"Update Info", "Загрузка прервана. Загружено файлов: 0\n\n" + nothing}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve({"K750/R1/b.vrx"}, false);
    if (c.url == farBase) served.write("vostrel/plugins/links.lst", farBase + "K750/R1/a.vrx\r\n");
    served.write("vostrel/plugins/K750/R1/a.vrx", "plugin a");
    MainWindow& w = windowFor(c.url);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* progress = w.findChild<QProgressDialog*>(QStringLiteral("updateProgress"));
      if (progress == nullptr || !progress->isVisible()) return;
      progress->findChild<QPushButton*>()->click();
      poll.stop();
    });
    if (c.cancel) poll.start(0);
    w.menuEntry(10)->trigger();
    poll.stop();
    EXPECT_EQ(notices(), c.notices);
    EXPECT_TRUE(w.isVisible()) << "the program goes on";
    EXPECT_FALSE(QDir(program.path(QStringLiteral("Plugins/K750"))).exists());
    TearDown();
    dialogs.calls.clear();
    QDir(program.path(QStringLiteral("Plugins"))).removeRecursively();
  }
}

// The progress window keeps one width whatever the URL; a URL too long for
// it loses its middle, so that the server and the file name stay readable.
// Under the count, each file in flight has a line.
TEST_F(ServerPluginListTest, ProgressKeepsItsWidthAndElidesLongUrlsInTheMiddle) {
  const std::string longName = "K750/R1/" + std::string(180, 'x') + "_end.vrx";
  // A Cyrillic name is shown decoded, as vostrel-cli shows it.
  const std::string cyrillic = "K750/R1/%D0%A7%D0%B0%D1%81%D1%8B.vrx";
  const std::string cyrillicShown = "K750/R1/Часы.vrx";
  const std::vector<std::string> files = {"K750/R1/a.vrx", longName, "W800/R2/b.vrx", "K750/R1/" + std::string(60, 'y') + ".vrx",
                                          cyrillic};
  serve(files);
  served.write("vostrel/plugins/" + cyrillicShown, "plugin");  // where the server looks for it
  MainWindow& w = windowFor(base);
  struct Seen {
    QString text;
    int width;
    int labelWidth;
    QFont font;
  };
  std::vector<Seen> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* progress = w.findChild<QProgressDialog*>(QStringLiteral("updateProgress"));
    if (progress == nullptr || !progress->isVisible()) return;
    const QLabel* label = progress->findChild<QLabel*>();
    if (seen.empty() || seen.back().text != label->text()) {
      seen.push_back({label->text(), progress->width(), label->contentsRect().width(), label->font()});
    }
  });
  poll.start(0);
  w.menuEntry(10)->trigger();
  poll.stop();

  ASSERT_FALSE(seen.empty());
  std::set<std::string> named;
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.text.toStdString());
    EXPECT_EQ(s.width, seen.front().width) << "one width for every URL";
    QStringList lines = s.text.split(QLatin1Char('\n'));
    if (lines.size() == 1 && lines[0].endsWith(QStringLiteral("links.lst"))) continue;  // before the list
    const QString count = lines.takeFirst();
    EXPECT_TRUE(count.endsWith(QStringLiteral(" / %1").arg(files.size()))) << count.toStdString();
    EXPECT_LE(lines.size(), static_cast<qsizetype>(UpdateClient::kDefaultParallel));
    for (const QString& shown : lines) {
      EXPECT_LE(QFontMetrics(s.font).horizontalAdvance(shown), s.labelWidth);
      const qsizetype cut = shown.indexOf(QChar(0x2026));
      bool found = false;
      for (const std::string& file : files) {
        const std::string& name = file == cyrillic ? cyrillicShown : file;
        const QString url = QString::fromStdString(base + name);
        if (name.size() < 30 ? shown == url
                             : cut > 0 && url.startsWith(shown.left(cut)) && url.endsWith(shown.mid(cut + 1))) {
          found = true;
          named.insert(file);
          EXPECT_EQ(cut > 0, name.size() >= 30) << "a short URL is shown whole, a long one loses its middle";
        }
      }
      EXPECT_TRUE(found) << shown.toStdString();
      if (cut > 0) {
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(base.substr(0, 22)))) << "the server stays readable";
        EXPECT_TRUE(shown.endsWith(QStringLiteral(".vrx"))) << "the file's end stays readable";
      }
    }
  }
  EXPECT_EQ(named, std::set<std::string>(files.begin(), files.end())) << "each file named while in flight";
  EXPECT_TRUE(seen.back().text.startsWith(QStringLiteral("%1 / %1").arg(files.size()))) << "all done at the end";
}

// "Прервать" while files are in flight: no other file starts, the window
// stays on screen until those in flight have come, and every file that came
// is kept and counted.
TEST_F(ServerPluginListTest, CancelLetsTheFilesInFlightEndAndStartsNoOther) {
  const std::size_t inFlight = UpdateClient::kDefaultParallel;
  std::vector<std::string> before, slow, after;
  for (std::size_t i = 0; i < inFlight; ++i) {
    before.push_back("K750/R1/a" + std::to_string(i) + ".vrx");
    slow.push_back("K750/R1/_slow" + std::to_string(i) + ".vrx");  // 5 s between its first bytes and the rest
  }
  for (int i = 0; i < 4; ++i) after.push_back("W800/R2/b" + std::to_string(i) + ".vrx");
  std::vector<std::string> files = before;
  files.insert(files.end(), slow.begin(), slow.end());
  files.insert(files.end(), after.begin(), after.end());
  serve(files);
  MainWindow& w = windowFor(base);
  const auto onlySlowInFlight = [&](const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() != static_cast<qsizetype>(inFlight) + 1) return false;
    for (std::size_t i = 0; i < inFlight; ++i) {
      if (lines[static_cast<qsizetype>(i) + 1] != QString::fromStdString(base + slow[i])) return false;
    }
    return true;
  };
  bool clicked = false;
  QElapsedTimer sinceSlow;
  struct Seen {
    bool visible;
    QString text;
    bool cancelEnabled;
  };
  std::vector<Seen> afterClick;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* progress = w.findChild<QProgressDialog*>(QStringLiteral("updateProgress"));
    if (progress == nullptr) return;
    const QString text = progress->findChild<QLabel*>()->text();
    auto* cancel = progress->findChild<QPushButton*>();
    if (clicked) {
      afterClick.push_back({progress->isVisible(), text, cancel->isEnabled()});
    } else if (progress->isVisible() && onlySlowInFlight(text) && !sinceSlow.isValid()) {
      sinceSlow.start();
    } else if (sinceSlow.isValid() && sinceSlow.elapsed() > 500) {
      // Well inside the slow files' five seconds: they have begun.
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), QStringLiteral("Прервать"));
      cancel->click();
      clicked = true;
    }
  });
  poll.start(0);
  w.menuEntry(10)->trigger();
  poll.stop();

  ASSERT_TRUE(clicked);
  ASSERT_FALSE(afterClick.empty()) << "the slow files were still coming";
  for (const Seen& s : afterClick) {
    SCOPED_TRACE(s.text.toStdString());
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.cancelEnabled);
    for (const std::string& file : after) EXPECT_FALSE(s.text.contains(QString::fromStdString(file))) << "started after the cancel";
  }
  const std::size_t kept = before.size() + slow.size();
  EXPECT_EQ(notices(), (Notices{{"Update Info", QString::fromStdString("Загрузка прервана. Загружено файлов: " +
                                                                       std::to_string(kept))},
                                {"Update Info", kRestart}}));
  for (const std::string& file : before) {
    EXPECT_EQ(program.read(QString::fromStdString("Plugins/" + file)), QByteArray::fromStdString("plugin " + file));
  }
  for (const std::string& file : slow) {
    EXPECT_EQ(program.read(QString::fromStdString("Plugins/" + file)), QByteArray(100, 's')) << "let come whole";
  }
  for (const std::string& file : after) {
    EXPECT_FALSE(QFile::exists(program.path(QString::fromStdString("Plugins/" + file)))) << file;
  }
  EXPECT_FALSE(QDir(program.path(QStringLiteral("Plugins/W800"))).exists()) << "no folder for a file not started";
  EXPECT_FALSE(w.isVisible()) << "the restart notice still ends the program";
}

// The report after a full update, in the window's words: the failures each
// with its Russian reason, and those past the ones kept counted.
TEST(UpdateReport, SaysWhatWasLostInRussian) {
  UpdateFailure missing;
  missing.url = "http://h/K750/R1/a.vrx";
  missing.download.outcome = DownloadOutcome::HttpStatus;
  missing.download.status = 404;
  UpdateFailure folder;
  folder.url = "http://h/K750/R1/b.vrx";
  folder.fault = LineFault::FileInTheWay;
  // Shown as vostrel-cli shows it: the Cyrillic name decoded, the control escaped.
  UpdateFailure cyrillic = missing;
  cyrillic.url = "http://h/K750/R1/%D0%A7%D0%B0%D1%81%D1%8B%0A\x1B[2J.vrx";
  struct Case {
    const char* name;
    UpdateSummary summary;
    std::string expected;
  };
  const auto summary = [&](bool cancelled, std::vector<UpdateFailure> failures, std::size_t notKept) {
    UpdateSummary made;
    made.listFetched = true;
    made.fetched = {"K750/R1/c.vrx"};
    made.cancelled = cancelled;
    made.failures = std::move(failures);
    made.failuresNotKept = notKept;
    return made;
  };
  const Case cases[] = {
      {"nothing lost", summary(false, {}, 0), ""},
      {"cancelled", summary(true, {}, 0), "Загрузка прервана. Загружено файлов: 1"},
      {"failures", summary(false, {missing, folder}, 0),
       "Не загружено:\nhttp://h/K750/R1/a.vrx: сервер ответил кодом HTTP 404\n"
       "http://h/K750/R1/b.vrx: на месте нужной папки лежит файл"},
      {"a Cyrillic name and a control character", summary(false, {cyrillic}, 0),
       "Не загружено:\nhttp://h/K750/R1/Часы%0A\\x1B[2J.vrx: сервер ответил кодом HTTP 404"},
      {"more than kept, after a cancel", summary(true, {missing}, 5),
       "Загрузка прервана. Загружено файлов: 1\n\nНе загружено:\n"
       "http://h/K750/R1/a.vrx: сервер ответил кодом HTTP 404\nНе загружено ещё строк списка: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpdateReport(c.summary), c.expected);
  }
}

// A server that took the connection and never answered keeps the box of old,
// with the reason after it; one that cannot be reached keeps it alone.
TEST(ListFailureText, ASilentServerKeepsTheBoxOfOldAndSaysWhy) {
  vostrel::test::TempFolder served;
  const vostrel::test::HttpServer server(served.path());
  HttpTransport transport(TransportLimits{2, 1});
  const std::string silent = server.url("/_silent");
  EXPECT_EQ(ListFailureText(silent, transport.download(silent, served / "x", 1000)),
            "Can't open URL!\nсервер не ответил за 1 с");
  EXPECT_EQ(ListFailureText(kUnreachable, transport.download(kUnreachable, served / "x", 1000)), "Can't open URL!");
}

}  // namespace
}  // namespace vostrel::gui::test
