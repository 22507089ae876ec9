// The full update against a real HTTP server on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/support/skip.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"
#include "update/update_client.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A hostile server is given up in a second; plugin files up to 100,000
// bytes, lists up to 50,000.
constexpr TransportLimits kShort{2, 1, 1024, 100000, 50000};

// Each test gets a served folder behind a local server, a local folder holding Plugins, and an
// UpdateClient on the server's plugin URL. Declaration order builds served, local, server and base
// before client reads base and local.
class FullUpdate : public testing::Test {
 protected:
  // Plugins is made up front because the update writes links.lst into it and does not make the
  // folder itself, as WithoutTheListNothingHappens checks.
  FullUpdate() { local.makeFolder("Plugins"); }

  // The server's links.lst: each line, base URL first unless it starts with '!'.
  void serveLinks(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string bytes;
    // "K750/R1/a.vrx" is served as the base URL, then that text, then the end. "!x" is served as
    // just x and the end, and "!" alone gives an empty line.
    for (const std::string& line : lines) bytes += (line.rfind('!', 0) == 0 ? line.substr(1) : base + line) + end;
    served.write("vostrel/plugins/links.lst", bytes);
  }
  // Files go beneath the same folder as links.lst, so the base URL plus the relative name reaches
  // each one.
  void servePlugin(const std::string& relative, const std::string& bytes) {
    served.write("vostrel/plugins/" + relative, bytes);
  }
  UpdateSummary run() { return client.fullUpdate(); }
  fs::path plugins() const { return local / "Plugins"; }

  test::TempFolder served;
  test::TempFolder local;
  test::HttpServer server{served.path()};
  std::string base = server.url("/vostrel/plugins/");
  UpdateClient client{base, local / "Plugins", kShort};
};

TEST_F(FullUpdate, LineEndsAsTheListRulesSay) {
  servePlugin("K750/R1/a.vrx", "A");
  servePlugin("K750/R1/b.vrx", "B");
  const struct {
    const char* name;
    std::string bytes;
    Names fetched;
    std::size_t failures;
  } cases[] = {
      {"CR LF", base + "K750/R1/a.vrx\r\n" + base + "K750/R1/b.vrx\r\n", {"K750/R1/a.vrx", "K750/R1/b.vrx"}, 0},
      {"CR", base + "K750/R1/a.vrx\r" + base + "K750/R1/b.vrx\r", {"K750/R1/a.vrx", "K750/R1/b.vrx"}, 0},
      {"mixed", base + "K750/R1/a.vrx\r" + base + "K750/R1/b.vrx\r\n", {"K750/R1/a.vrx", "K750/R1/b.vrx"}, 0},
      {"LF only: one line, refused", base + "K750/R1/a.vrx\n" + base + "K750/R1/b.vrx\n", {}, 1},
      {"empty list", "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with no K750 folder, so every file is fetched afresh and none survives from
    // the case before.
    fs::remove_all(plugins() / "K750");
    served.write("vostrel/plugins/links.lst", c.bytes);
    const UpdateSummary summary = run();
    // The list itself is fetched in every case, even the LF-only and empty ones; what differs is
    // how its bytes split into lines.
    EXPECT_TRUE(summary.listFetched) << Describe(summary.list);
    EXPECT_EQ(summary.fetched, c.fetched);
    // With LF alone, the whole list is one line that names no usable file and yields one failure.
    // An empty list yields none.
    EXPECT_EQ(summary.failures.size(), c.failures);
    // links.lst is stored exactly as served, line ends included, whatever came of its lines.
    EXPECT_EQ(test::ReadFile(plugins() / "links.lst"), c.bytes);
    for (const std::string& file : c.fetched) EXPECT_EQ(test::ReadFile(plugins() / file), file == "K750/R1/a.vrx" ? "A" : "B");
  }
}

// Each unusable line except blank ones must yield one failure in list order, naming its URL and a
// reason. The two usable lines after them are still fetched.
TEST_F(FullUpdate, EveryLineNotFetchedIsReportedButEmptyOnes) {
  servePlugin("K750/R1/a.vrx", "A");
  servePlugin("K750/R1/b.vrx", "B");
  const struct {
    std::string line;  // after the base URL, or the whole line after '!'
    const char* reason;  // a part of it; empty: skipped in silence
  } unused[] = {
      {"!", ""},
      {"!   ", ""},
      {"", "no PHONE/REVISION/FILE"},  // the base URL itself
      {"!nothing here", "not under the base URL"},
      {"!# a comment", "not under the base URL"},
      {"!http://elsewhere.example/vostrel/plugins/K750/R1/a.vrx", "not under the base URL"},
      {"W800/only-phone.vrx", "no PHONE/REVISION/FILE"},
      {"W801", "no PHONE/REVISION/FILE"},
      {"links.lst", "the server's list links.lst"},
      {"web.lst", "the server's list web.lst"},
      {"K750/R1/sub/x.vrx", "more folders"},
  };
  std::vector<std::string> lines;
  for (const auto& c : unused) lines.push_back(c.line);
  lines.push_back("K750/R1/a.vrx");
  lines.push_back("K750/R1/b.vrx");
  serveLinks(lines);
  const UpdateSummary summary = run();
  EXPECT_EQ(summary.fetched, (Names{"K750/R1/a.vrx", "K750/R1/b.vrx"}));
  std::size_t reported = 0;
  for (const auto& c : unused) {
    SCOPED_TRACE(c.line);
    // Rebuilds the URL the way serveLinks built the line, so it can be compared with failure.url.
    const std::string url = c.line.rfind('!', 0) == 0 ? c.line.substr(1) : base + c.line;
    if (std::string(c.reason).empty()) {
      // A blank line must not appear among the failures at all.
      for (const UpdateFailure& failure : summary.failures) EXPECT_NE(failure.url, url) << "reported";
      continue;
    }
    // reported walks the failures in step with the rows that expect one, which works only if
    // failures keep list order.
    ASSERT_LT(reported, summary.failures.size());
    EXPECT_EQ(summary.failures[reported].url, url);
    EXPECT_NE(UpdateFailureText(summary.failures[reported]).find(c.reason), std::string::npos) << UpdateFailureText(summary.failures[reported]);
    ++reported;
  }
  EXPECT_EQ(summary.failures.size(), reported);
  // No folder is made for W800, W801 or any other refused line; K750 exists only for the two
  // fetched files.
  EXPECT_EQ(test::Entries(plugins()), (std::set<std::string>{"K750", "links.lst"})) << "no folder for a line not used";
  // links() holds every line of the list, blank and refused ones included: the 11 rows plus the 2
  // usable lines make 13.
  EXPECT_EQ(client.links().size(), lines.size());
}

// Each kind of failing line sits between two good ones. The good files are fetched, the failing
// one's old copy stays, and nothing else appears in R1.
TEST_F(FullUpdate, AFailedFileKeepsTheOldOneAndTheRestIsFetched) {
  servePlugin("K750/R1/a.vrx", "new A");
  servePlugin("K750/R1/c.vrx", "new C");
  const struct {
    const char* name;
    std::string line;
    std::string reason;
  } cases[] = {
      {"404", "K750/R1/b.vrx", "HTTP status 404"},
      {"dropped connection", "K750/R1/_drop.vrx", "transfer broken"},
      {"redirect to ftp", "K750/R1/_ftp.vrx", "only http and https"},
      {"a trickle", "K750/R1/_trickle.vrx", "too slow"},
      {"an endless body", "K750/R1/_endless.vrx", "larger than 100000 bytes"},
      {"a body announced too large", "K750/R1/_huge.vrx", "larger than 100000 bytes"},
      {"a silent server", "K750/R1/_silent.vrx", "the server did not answer"},
      {"a hang-up", "K750/R1/_hangup.vrx", "the server did not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file name alone, for example "_drop.vrx" from "K750/R1/_drop.vrx".
    const std::string failed = c.line.substr(c.line.rfind('/') + 1);
    local.write("Plugins/K750/R1/a.vrx", "old A");
    // This old copy must survive the failed download unchanged.
    local.write("Plugins/K750/R1/" + failed, "old");
    serveLinks({"K750/R1/a.vrx", c.line, "K750/R1/c.vrx"});
    const UpdateSummary summary = run();
    EXPECT_EQ(summary.fetched, (Names{"K750/R1/a.vrx", "K750/R1/c.vrx"}));
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0].url, base + c.line);
    EXPECT_NE(UpdateFailureText(summary.failures[0]).find(c.reason), std::string::npos) << UpdateFailureText(summary.failures[0]);
    EXPECT_EQ(test::ReadFile(plugins() / "K750/R1" / failed), "old");
    EXPECT_EQ(test::ReadFile(plugins() / "K750/R1/c.vrx"), "new C");
    EXPECT_EQ(test::Entries(plugins() / "K750/R1"), (std::set<std::string>{"a.vrx", failed, "c.vrx"}));
    // Removed so that the next case's listing of R1 shows only its own failed name beside a.vrx
    // and c.vrx.
    fs::remove(plugins() / "K750/R1" / failed);
  }
}

// Of seven lines only two land. The five others leave no folder behind: 404s in K750/R2, S700 and
// W800/R2, a broken transfer and a %2E%2E name. W800 exists only because W800/R1/a.vrx was put in
// place.
TEST_F(FullUpdate, AFolderIsMadeOnlyForAFilePutInPlace) {
  servePlugin("K750/R1/a.vrx", "A");
  servePlugin("W800/R1/a.vrx", "A");
  // K750 exists before the run; it must gain R1 for a.vrx but not R2 for the missing file.
  local.makeFolder("Plugins/K750");
  serveLinks({"K750/R2/missing.vrx", "K750/R1/a.vrx", "S700/R1/missing.vrx", "W800/R1/_drop.vrx",
              "W800/R2/missing.vrx", "W800/R1/a.vrx", "Z1/R1/%2E%2E"});
  const UpdateSummary summary = run();
  EXPECT_EQ(summary.fetched, (Names{"K750/R1/a.vrx", "W800/R1/a.vrx"}));
  EXPECT_EQ(summary.failures.size(), 5u);
  EXPECT_EQ(test::Entries(plugins()), (std::set<std::string>{"K750", "W800", "links.lst"}));
  EXPECT_EQ(test::Entries(plugins() / "K750"), std::set<std::string>{"R1"});
  EXPECT_EQ(test::Entries(plugins() / "W800"), std::set<std::string>{"R1"});
  EXPECT_EQ(test::Entries(plugins() / "W800/R1"), std::set<std::string>{"a.vrx"});

  // A folder that was there before stays, empty or not.
  local.makeFolder("Plugins/Empty/R1");
  serveLinks({"Empty/R1/missing.vrx"});
  EXPECT_EQ(run().failures.size(), 1u);
  EXPECT_TRUE(fs::is_directory(plugins() / "Empty/R1"));
}

// Lines that name one file, spelled alike or not, fetch it once: the first
// is fetched, the others are reported; the server is asked once.
TEST_F(FullUpdate, LinesThatNameOneFileFetchItOnce) {
  servePlugin("K750/R1/a.vrx", "A");
  servePlugin("K750/R1/b.vrx", "B");
  servePlugin("K750/R1/\xD0\xB0.vrx", "Cyrillic a");  // а.vrx
  const struct {
    std::string line;
    const char* sameAs;  // empty: fetched
  } lines[] = {
      {"K750/R1/a.vrx", ""},
      {"K750/R1/a%2Evrx", "K750/R1/a.vrx"},
      {"K750/R1/b.vrx", ""},
      {"K750/R1/%D0%B0.vrx", ""},
      {"K750/R1/\xE0.vrx", "K750/R1/\xD0\xB0.vrx"},  // the same letter in Windows-1251
      {"K750/R1/b.vrx", "K750/R1/b.vrx"},
      {"K750/R1/%61.vrx", "K750/R1/a.vrx"},
  };
  Names texts;
  for (const auto& l : lines) texts.push_back(l.line);
  serveLinks(texts);
  HttpTransport asking(kShort);
  test::TempFolder answer;
  // Fetches the server's /_count answer with a separate transport and returns it as text.
  const auto requests = [&] {
    EXPECT_TRUE(asking.download(server.url("/_count"), answer / "count", 100).ok());
    return test::ReadFile(answer / "count");
  };
  (void)requests();
  // requests() is read once before the run, and the count afterwards must be 4: the list and the
  // three distinct files. Every line is free to start at once, yet a repeated name must still not
  // cause a second request.
  client.setParallel(UpdateClient::kMostParallel);  // all in flight at once
  const UpdateSummary summary = run();
  EXPECT_EQ(requests(), "4") << "the list and each file once";
  // Each file is fetched under its first spelling: a.vrx, b.vrx and the %D0%B0 line, stored under
  // the name the test serves it as.
  EXPECT_EQ(summary.fetched, (Names{"K750/R1/a.vrx", "K750/R1/b.vrx", "K750/R1/\xD0\xB0.vrx"}));
  std::size_t failure = 0;
  for (const auto& l : lines) {
    if (std::string(l.sameAs).empty()) continue;
    SCOPED_TRACE(l.line);
    ASSERT_LT(failure, summary.failures.size());
    EXPECT_EQ(summary.failures[failure].url, base + l.line);
    // The earlier file is named as it is stored, not as its own line spells it; the \xE0 row
    // points at the stored name, not at "%D0%B0".
    EXPECT_EQ(UpdateFailureText(summary.failures[failure]), std::string("an earlier line names the same file ") + l.sameAs);
    ++failure;
  }
  EXPECT_EQ(summary.failures.size(), failure);
  // a.vrx holds the first line's download; the later spellings added no request and no write.
  EXPECT_EQ(test::ReadFile(plugins() / "K750/R1/a.vrx"), "A");
  EXPECT_EQ(test::Entries(plugins() / "K750/R1"), (std::set<std::string>{"a.vrx", "b.vrx", "\xD0\xB0.vrx"}))
      << "no temporary file left";
}

TEST_F(FullUpdate, TooLargeAListIsRefusedAndSoIsAFile) {
  // One byte over the 100000-byte file cap, then exactly at it; only the second file is taken.
  servePlugin("K750/R1/large.vrx", std::string(100001, 'L'));
  servePlugin("K750/R1/limit.vrx", std::string(100000, 'l'));
  serveLinks({"K750/R1/large.vrx", "K750/R1/limit.vrx"});
  const UpdateSummary files = run();
  EXPECT_EQ(files.fetched, Names{"K750/R1/limit.vrx"});
  ASSERT_EQ(files.failures.size(), 1u);
  EXPECT_NE(UpdateFailureText(files.failures[0]).find("larger than 100000 bytes"), std::string::npos) << UpdateFailureText(files.failures[0]);

  local.write("Plugins/links.lst", "old list");
  // Each line is the base URL, 17 name bytes and CR LF, so 1000 of them pass the 50000-byte list
  // cap.
  std::vector<std::string> many(1000, "K750/R1/limit.vrx");  // some 60,000 bytes
  serveLinks(many);
  const UpdateSummary list = run();
  EXPECT_FALSE(list.listFetched);
  EXPECT_EQ(list.list.outcome, DownloadOutcome::TooLarge);
  EXPECT_EQ(Describe(list.list), "larger than 50000 bytes");
  // A refused list leaves the stored links.lst as it was.
  EXPECT_EQ(test::ReadFile(plugins() / "links.lst"), "old list");
}

// 2500 lines not under the base URL each fail. The first kFailuresKept are kept in list order, and
// the rest are only counted.
TEST_F(FullUpdate, OnlyTheFirstThousandFailuresAreKept) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2500; ++i) lines.push_back("!x" + std::to_string(i));
  serveLinks(lines);
  const UpdateSummary summary = run();
  ASSERT_EQ(summary.failures.size(), UpdateSummary::kFailuresKept);
  EXPECT_EQ(summary.failuresNotKept, 2500 - UpdateSummary::kFailuresKept);
  for (std::size_t i = 0; i < summary.failures.size(); ++i) {
    ASSERT_EQ(summary.failures[i].url, "x" + std::to_string(i)) << "the first ones, in list order";
  }
}

// links.lst and web.lst are made symbolic links to each target in turn. The update and a direct
// download may write through them only when the link ends at a file inside Plugins.
TEST_F(FullUpdate, TheListsAreNotWrittenThroughALinkOut) {
  VOSTREL_SKIP_ON_WINDOWS(test::kNoLinksOnWindows);
  test::TempFolder outside;
  const fs::path secret = outside.write("secret", "keep");
  serveLinks({});
  served.write("vostrel/plugins/web.lst", "K750\r\n");
  const struct {
    const char* name;
    fs::path target;  // what Plugins/links.lst and Plugins/web.lst are links to
    bool written;     // through the link
  } cases[] = {
      {"a file outside", secret, false},
      {"nothing, outside", outside / "new", false},
      {"a link to a file outside", outside / "chain", false},
      {"a file inside", plugins() / "real.lst", true},
  };
  // chain links to secret, so writing through it would reach secret in two steps.
  fs::create_symlink(secret, outside / "chain");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    local.write("Plugins/real.lst", "real");
    for (const char* list : {"links.lst", "web.lst"}) {
      fs::remove(plugins() / list);
      fs::create_symlink(c.target, plugins() / list);
    }
    const UpdateSummary summary = run();
    // web.lst is fetched by a direct download onto its own link, after run() has written
    // links.lst.
    const DownloadResult web = client.download(base + "web.lst", plugins() / "web.lst");
    EXPECT_EQ(summary.listFetched, c.written) << Describe(summary.list);
    EXPECT_EQ(web.ok(), c.written) << Describe(web);
    if (!c.written) {
      EXPECT_EQ(summary.list.outcome, DownloadOutcome::WriteFailed);
      EXPECT_NE(Describe(summary.list).find("symbolic link"), std::string::npos) << Describe(summary.list);
      EXPECT_NE(Describe(web).find("symbolic link"), std::string::npos) << Describe(web);
    }
    EXPECT_EQ(test::ReadFile(secret), "keep");
    EXPECT_FALSE(fs::exists(outside / "new"));
    // In the last case both lists point at real.lst. web.lst is written after links.lst, so
    // real.lst ends holding what web.lst served.
    EXPECT_EQ(test::ReadFile(plugins() / "real.lst"), c.written ? "K750\r\n" : "real");
  }
  // A target outside the client's plugin folder is refused even without a link.
  EXPECT_EQ(client.download(base + "web.lst", outside / "web.lst").outcome, DownloadOutcome::WriteFailed)
      << "a target outside the plugin folder";
  EXPECT_FALSE(fs::exists(outside / "web.lst"));
  // Extra "." parts and a trailing separator must not stop the target from being seen as inside
  // the plugin folder.
  UpdateClient spelled(base, local.path() / "." / "Plugins" / "", kShort);
  const DownloadResult same = spelled.download(base + "web.lst", local.path() / "Plugins" / "." / "web.lst");
  EXPECT_TRUE(same.ok()) << "the same folder, spelled otherwise: " << Describe(same);
}

TEST_F(FullUpdate, ManyFilesLandEachInPlaceWhenAnnouncedAndAreSummedUpInListOrder) {
  // More files than go to the disk in one group; line 1 cannot be put in place
  // (a folder appears at its name while it waits), line 3 is missing.
  Names lines;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "K750/R1/p" + std::to_string(i) + ".vrx";
    lines.push_back(name);
    if (i != 3) servePlugin(name, "body " + std::to_string(i));
  }
  serveLinks(lines);
  bool blocked = false;
  client.onProgress = [&](const UpdateProgress& progress) {
    // Lines start in list order: line 1 has been started, and its file waits.
    if (progress.done >= 2 && !blocked) blocked = fs::create_directories(plugins() / lines[1] / "blocker");
    return true;
  };
  Names announced;
  client.onFetched = [&](const std::string& file) {
    announced.push_back(file);
    // Takes the number between "/p" and ".vrx". For "K750/R1/p12.vrx" (15 chars), "/p" is at 7, so
    // 15 - 7 - 6 = 2 chars from index 9 give "12".
    const std::string number = file.substr(file.find("/p") + 2, file.size() - file.find("/p") - 6);
    EXPECT_EQ(test::ReadFile(plugins() / file), "body " + number) << "announced before it was in place";
  };
  const UpdateSummary summary = run();
  Names expected = lines;
  expected.erase(expected.begin() + 3);
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(summary.fetched, expected);
  // Announcements may come in any order, while the summary keeps list order, so both are sorted
  // before comparing.
  std::sort(announced.begin(), announced.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(announced, expected) << "each file announced once";
  ASSERT_EQ(summary.failures.size(), 2u);
  EXPECT_EQ(summary.failures[0].url, base + lines[1]);
  EXPECT_NE(UpdateFailureText(summary.failures[0]).find("cannot write the file"), std::string::npos) << UpdateFailureText(summary.failures[0]);
  EXPECT_EQ(summary.failures[1].url, base + lines[3]);
  EXPECT_EQ(UpdateFailureText(summary.failures[1]), "HTTP status 404");
  EXPECT_TRUE(fs::is_directory(plugins() / lines[1] / "blocker"));
}

// The refusals of a hostile server, with one transfer in flight and with
// many: the same files stored, the same lines refused for the same reasons,
// in list order.
TEST_F(FullUpdate, AHostileServerGetsTheSameRefusalsWithOneOrManyInFlight) {
  const struct {
    std::string line;
    std::string reason;  // a part of it; empty: fetched
  } lines[] = {
      {"K750/R1/a.vrx", ""},
      {"K750/R1/_drop.vrx", "transfer broken"},
      {"K750/R1/missing.vrx", "HTTP status 404"},
      {"K750/R1/_extra.vrx", ""},  // bytes past the body on a kept connection
      {"K750/R1/b.vrx", ""},
      {"../evil/x.vrx", "the name .."},
      {"K750/R1/_trickle.vrx", "too slow"},
      {"K750/%2E%2E/x.vrx", "the name .."},
      {"K750/R1/_hangup.vrx", "the server did not answer"},
      {"K750/R1/_ftp.vrx", "only http and https"},
      {"K750/R1/_huge.vrx", "larger than 100000 bytes"},
      {"W800/R2/c.vrx", ""},
      {"K750/R1/_silent.vrx", "the server did not answer"},
      {"K750/R1/_endless.vrx", "larger than 100000 bytes"},
      {"K750/R1/_error.vrx", "HTTP status 500"},
      {"K750/R1/_long.vrx", ""},
      {"W800/R9/missing.vrx", "HTTP status 404"},
      {"K750/R1/d.vrx", ""},
  };
  Names lineTexts;
  for (const auto& l : lines) lineTexts.push_back(l.line);
  serveLinks(lineTexts);
  // Each served file holds its own relative name, so a stored file shows which line filled it.
  for (const char* file : {"K750/R1/a.vrx", "K750/R1/b.vrx", "W800/R2/c.vrx", "K750/R1/d.vrx"}) servePlugin(file, file);

  std::vector<UpdateSummary> summaries;
  // The settings are one at a time, eight, and as many as the client allows. Each run starts from
  // a fresh Plugins folder with the same three old files.
  for (const std::size_t parallel : {std::size_t{1}, std::size_t{8}, UpdateClient::kMostParallel}) {
    SCOPED_TRACE(parallel);
    fs::remove_all(plugins());
    local.makeFolder("Plugins");
    for (const char* old : {"K750/R1/_drop.vrx", "K750/R1/missing.vrx", "K750/R1/_trickle.vrx"}) {
      local.write(std::string("Plugins/") + old, "old");
    }
    client.setParallel(parallel);
    // The reference stays valid only until the next emplace_back, which happens after this loop
    // body ends.
    const UpdateSummary& summary = summaries.emplace_back(run());
    Names fetched;
    std::size_t failure = 0;
    // The expected results are rebuilt from the rows. An empty reason is a stored file, and any
    // other reason is the next failure in order.
    for (const auto& l : lines) {
      SCOPED_TRACE(l.line);
      if (l.reason.empty()) {
        fetched.push_back(l.line);
        continue;
      }
      ASSERT_LT(failure, summary.failures.size());
      EXPECT_EQ(summary.failures[failure].url, base + l.line);
      EXPECT_NE(UpdateFailureText(summary.failures[failure]).find(l.reason), std::string::npos) << UpdateFailureText(summary.failures[failure]);
      ++failure;
    }
    EXPECT_EQ(summary.failures.size(), failure);
    EXPECT_EQ(summary.fetched, fetched);
    for (const char* file : {"K750/R1/a.vrx", "K750/R1/b.vrx", "W800/R2/c.vrx", "K750/R1/d.vrx"}) {
      EXPECT_EQ(test::ReadFile(plugins() / file), file);
    }
    // _extra and _long each store exactly their 10-byte bodies, with nothing from past the end.
    EXPECT_EQ(test::ReadFile(plugins() / "K750/R1/_extra.vrx"), std::string(10, 'X'));
    EXPECT_EQ(test::ReadFile(plugins() / "K750/R1/_long.vrx"), std::string(10, 'L'));
    for (const char* old : {"K750/R1/_drop.vrx", "K750/R1/missing.vrx", "K750/R1/_trickle.vrx"}) {
      EXPECT_EQ(test::ReadFile(plugins() / old), "old");
    }
    // The ../ and %2E%2E lines leave no folder beside K750 and W800.
    EXPECT_EQ(test::Entries(plugins()), (std::set<std::string>{"K750", "W800", "links.lst"}));
    EXPECT_EQ(test::Entries(plugins() / "W800"), std::set<std::string>{"R2"}) << "no folder for a file refused";
    EXPECT_EQ(test::Entries(plugins() / "K750/R1"),
              (std::set<std::string>{"a.vrx", "b.vrx", "d.vrx", "_drop.vrx", "_extra.vrx", "_long.vrx", "missing.vrx",
                                     "_trickle.vrx"}))
        << "no temporary file left";
  }
  // Every parallel setting must give the same fetched list and the same failure URLs and texts, in
  // the same order.
  for (const UpdateSummary& summary : summaries) {
    EXPECT_EQ(summary.fetched, summaries.front().fetched);
    ASSERT_EQ(summary.failures.size(), summaries.front().failures.size());
    for (std::size_t i = 0; i < summary.failures.size(); ++i) {
      EXPECT_EQ(summary.failures[i].url, summaries.front().failures[i].url);
      EXPECT_EQ(UpdateFailureText(summary.failures[i]), UpdateFailureText(summaries.front().failures[i]));
    }
  }
}

// A server far away that answers each request late, over HTTP/1.1 with kept
// connections or over HTTP/1.0 closing each one (`python3 -m http.server`),
// with `count` plugin files and their links.lst published.
struct FarServer {
  // Serves count files spread over R0, R1 and R2 by i % 3 (p4 goes in R1), each holding its own
  // name. A links.lst names them in that order.
  FarServer(bool http10, int delayMilliseconds, int count)
      : server(served.path(), {.delayMilliseconds = delayMilliseconds, .http10 = http10}) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      const std::string name = "K750/R" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".vrx";
      served.write("vostrel/plugins/" + name, name);
      list += base + name + "\r\n";
      files.push_back(name);
    }
    served.write("vostrel/plugins/links.lst", list);
  }
  // What the server tells at `path` (_peak, _count), read afresh.
  std::string ask(const char* path) {
    test::TempFolder answer;
    // A 100-byte cap is enough for the short counts these paths answer with.
    EXPECT_TRUE(transport.download(server.url(path), answer / "answer", 100).ok());
    return test::ReadFile(answer / "answer");
  }

  test::TempFolder served;
  // Built after served, whose path it takes, and before base, which reads its URL.
  test::HttpServer server;
  std::string base = server.url("/vostrel/plugins/");
  Names files;
  HttpTransport transport{kShort};
};

constexpr struct {
  const char* name;
  bool http10;
} kProtocols[] = {{"HTTP/1.1, kept connections", false}, {"HTTP/1.0, each connection closed", true}};

// The update keeps as many files in flight as it is set to, and no more,
// whichever way the server handles its connections. The server counts the
// requests that wait at one time.
TEST(FullUpdateInFlight, AsManyFilesAsSetAreFetchedAtOnce) {
  // Each protocol gets one server with a 150 ms delay and 16 files, shared by the three settings
  // below.
  for (const auto& protocol : kProtocols) {
    SCOPED_TRACE(protocol.name);
    FarServer distant(protocol.http10, 150, 16);
    for (const std::size_t parallel : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
      SCOPED_TRACE(parallel);
      test::TempFolder local;
      UpdateClient client(distant.base, local.makeFolder("Plugins"), kShort);
      client.setParallel(parallel);
      std::size_t mostShown = 0;
      client.onProgress = [&](const UpdateProgress& progress) {
        // The largest number of files that any progress call lists as in flight.
        mostShown = std::max(mostShown, progress.inFlight.size());
        return true;
      };
      (void)distant.ask("/_peak");
      (void)distant.ask("/_count");
      // Both values are read before each update. Afterwards the peak must equal parallel, and the
      // count must be the files plus one for the list.
      const UpdateSummary summary = client.fullUpdate();
      EXPECT_EQ(distant.ask("/_peak"), std::to_string(parallel)) << "requests the server held at once";
      EXPECT_EQ(distant.ask("/_count"), std::to_string(distant.files.size() + 1)) << "the list and each file once";
      EXPECT_EQ(summary.fetched, distant.files);
      EXPECT_TRUE(summary.failures.empty());
      for (const std::string& file : distant.files) EXPECT_EQ(test::ReadFile(local / "Plugins" / file), file);
      EXPECT_EQ(mostShown, parallel) << "the files in flight, as the progress names them";
    }
  }
}

// With its default settings, an update from a far server is many times
// faster than one file at a time: 40 files answered after 0.5 s each would
// take 20 s one by one. The bound is loose on purpose (a loaded machine);
// the server's own count of requests held at once is the real proof.
TEST(FullUpdateInFlight, TheDefaultFetchesSideBySideFromEitherKindOfServer) {
  for (const auto& protocol : kProtocols) {
    SCOPED_TRACE(protocol.name);
    // 500 ms a request and 40 files: one at a time needs 20 s and two at a time 10 s. Finishing
    // under 10 s therefore takes more than two at once, and the peak check asks for 8.
    FarServer distant(protocol.http10, 500, 40);
    test::TempFolder local;
    UpdateClient client(distant.base, local.makeFolder("Plugins"), kShort);
    (void)distant.ask("/_peak");
    const auto began = std::chrono::steady_clock::now();
    const UpdateSummary summary = client.fullUpdate();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(summary.fetched, distant.files);
    EXPECT_TRUE(summary.failures.empty());
    EXPECT_GE(std::stoi(distant.ask("/_peak")), 8) << "requests the server held at once";
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

TEST_F(FullUpdate, AHostileListCreatesNothingOutsideTheTree) {
  VOSTREL_SKIP_ON_WINDOWS(test::kNoLinksOnWindows);
  test::TempFolder outside;
  outside.write("target.vrx", "keep");
  // Four links lead out. Link leads out as a folder and linked.vrx as a file. Chain goes out
  // through Link, and K750/Up by the relative path ../Link. None may be written through.
  fs::create_directory_symlink(outside.path(), plugins() / "Link");
  local.makeFolder("Plugins/K750/R1");
  fs::create_symlink(outside / "target.vrx", plugins() / "K750/R1/linked.vrx");
  fs::create_symlink(plugins() / "Link", plugins() / "Chain");  // a link to the link out
  fs::create_directory_symlink("../Link", plugins() / "K750/Up");
  servePlugin("K750/R1/good.vrx", "good");
  // Served (under the names the server decodes them to), so that only the
  // check on the name keeps them out.
  for (const char* name : {"K750/R1/a\xC2\x9B.vrx", "K750/R1/a\xC2\x98.vrx", "K750/R1/ x.vrx", "K750/R1/COM0.vrx"}) {
    servePlugin(name, "served");
  }
  // Each line here must be refused and reported in this order; good.vrx comes after them all and
  // must still be fetched.
  const std::vector<std::string> hostile = {
      "../evil/x.vrx",     "K750/../../x.vrx", "K750/%2E%2E/x.vrx",    "K750/R1/..%2F..%2Fx.vrx",
      "K750/R1/a%5Cb.vrx", "/abs/x/y.vrx",     "!/etc/x/y.vrx",        "C:/x/y.vrx",
      "K750/R1/CON.vrx",   "K750/R1/lpt1",     "K750/R1/x.",           "K750/R1/x ",
      "K750/R1/a\x01.vrx", "K750//x.vrx",      "K750/R1/sub/x.vrx",    "Link/R1/x.vrx",
      "K750/R1/linked.vrx", "!http://elsewhere/x/y.vrx", "Chain/R1/x.vrx", "K750/Up/x.vrx",
      "K750/R1/a%C2%9B.vrx", "K750/R1/a\x98.vrx", "K750/R1/%20x.vrx", " K750/R1/x.vrx",
      "K750/R1/COM0.vrx",  "K750/R1/CONOUT$",  "K750/R1/lpt%C2%B9.vrx",
  };
  std::vector<std::string> lines = hostile;
  lines.push_back("K750/R1/good.vrx");
  serveLinks(lines);
  const UpdateSummary summary = run();
  EXPECT_EQ(summary.fetched, Names{"K750/R1/good.vrx"});
  // Exactly one failure per hostile line.
  ASSERT_EQ(summary.failures.size(), hostile.size());
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE(hostile[i]);
    // A '!' line is reported as written without the '!'; any other line is reported as the base
    // URL plus the line.
    EXPECT_EQ(summary.failures[i].url, hostile[i].front() == '!' ? hostile[i].substr(1) : base + hostile[i]);
    EXPECT_NE(UpdateFailureText(summary.failures[i]), "");
  }
  // Nothing new appears beside Plugins, inside it, in K750 or R1, or in the outside folder.
  EXPECT_EQ(test::Entries(local.path()), std::set<std::string>{"Plugins"});
  EXPECT_EQ(test::Entries(plugins()), (std::set<std::string>{"Chain", "K750", "Link", "links.lst"}));
  EXPECT_EQ(test::Entries(plugins() / "K750"), (std::set<std::string>{"R1", "Up"}));
  EXPECT_EQ(test::Entries(plugins() / "K750/R1"), (std::set<std::string>{"good.vrx", "linked.vrx"}));
  EXPECT_EQ(test::Entries(outside.path()), std::set<std::string>{"target.vrx"});
  EXPECT_EQ(test::ReadFile(outside / "target.vrx"), "keep");
}

// The update goes no further in two cases: without the list (404), or without the Plugins folder
// to write it to (WriteFailed). The old list is left as it was.
TEST_F(FullUpdate, WithoutTheListNothingHappens) {
  local.write("Plugins/links.lst", "old list");
  const UpdateSummary notServed = run();
  EXPECT_FALSE(notServed.listFetched);
  EXPECT_EQ(notServed.list.status, 404);
  EXPECT_EQ(test::ReadFile(plugins() / "links.lst"), "old list");

  serveLinks({"K750/R1/a.vrx"});
  servePlugin("K750/R1/a.vrx", "A");
  // The list and a.vrx are both served now, so only the missing folder stops the update.
  fs::remove_all(plugins());
  const UpdateSummary noFolder = run();
  EXPECT_FALSE(noFolder.listFetched);
  EXPECT_EQ(noFolder.list.outcome, DownloadOutcome::WriteFailed);
  EXPECT_FALSE(fs::exists(plugins())) << "the Plugins folder is never made here";
}

// Asked to stop, the update starts no further file; the files in flight end
// and are put in place.
TEST_F(FullUpdate, StopsStartingFilesWhenAsked) {
  Names lines;
  for (int i = 0; i < 20; ++i) {
    lines.push_back("K750/R" + std::to_string(i / 10) + "/p" + std::to_string(i) + ".vrx");
    servePlugin(lines.back(), "body");
  }
  serveLinks(lines);
  client.setParallel(3);
  const struct {
    const char* name;
    std::size_t answersTrue;  // how many progress calls are answered yes
    Names fetched;
  } cases[] = {
      {"before the first line", 0, {}},
      {"once the first files are in flight", 1, {lines[0], lines[1], lines[2]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(plugins() / "K750");
    std::vector<UpdateProgress> seen;
    client.onProgress = [&](const UpdateProgress& progress) {
      seen.push_back(progress);
      EXPECT_EQ(progress.total, 20u);
      EXPECT_LE(progress.inFlight.size(), 3u);
      // Each call pushes first, so the n-th call answers true only while n <= answersTrue. With 0,
      // the very first call says stop. With 1, the first call lets three lines start and the
      // second says stop.
      return seen.size() <= c.answersTrue;
    };
    Names announced;
    client.onFetched = [&](const std::string& file) { announced.push_back(file); };
    const UpdateSummary summary = run();
    EXPECT_TRUE(summary.cancelled);
    EXPECT_TRUE(summary.failures.empty());
    EXPECT_EQ(summary.fetched, c.fetched);
    EXPECT_EQ(announced, c.fetched);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().done, 0u);
    EXPECT_TRUE(seen.front().inFlight.empty()) << "asked before anything starts";
    if (c.answersTrue > 0) {
      ASSERT_GE(seen.size(), 2u);
      // The second call sees the first three lines in flight, given as full URLs.
      EXPECT_EQ(seen[1].inFlight, (Names{base + lines[0], base + lines[1], base + lines[2]}));
    }
    // The final call comes once the files in flight have ended, so done equals the number stored.
    EXPECT_EQ(seen.back().done, c.fetched.size()) << "the files in flight were let end";
    EXPECT_TRUE(seen.back().inFlight.empty());
    for (const std::string& line : lines) {
      const bool stored = std::find(c.fetched.begin(), c.fetched.end(), line) != c.fetched.end();
      EXPECT_EQ(fs::exists(plugins() / line), stored) << line;
    }
    EXPECT_EQ(fs::exists(plugins() / "K750/R1"), false) << "no folder for a line not started";
  }
}

// With the variable unset, the built-in URL is used, ending in "/vostrel/plugins/" (17 chars).
// With it set, its value is returned as given.
TEST(UpdateBaseUrl, TheEnvironmentOverridesTheBuiltInOne) {
  {
    const test::ScopedVariable unset("VOSTREL_UPDATE_BASE_URL", nullptr);
    const std::string builtIn = DefaultBaseUrl();
    EXPECT_EQ(builtIn.substr(builtIn.size() - 17), "/vostrel/plugins/");
  }
  const test::ScopedVariable set("VOSTREL_UPDATE_BASE_URL", "http://127.0.0.1:1/x/");
  EXPECT_EQ(DefaultBaseUrl(), "http://127.0.0.1:1/x/");
}

}  // namespace
}  // namespace vostrel
