// One URL into one file against a real HTTP server on 127.0.0.1.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/skip.h"
#include "tests/support/temp_folder.h"
#include "platform/atomic_file.h"
#include "update/http_transport.h"
#include "update/system_proxy.h"

namespace vostrel {
namespace {

// A hostile server is given up in a second; bodies up to 100,000 bytes.
constexpr TransportLimits kShort{2, 1};
constexpr std::uint64_t kLargest = 100000;

// Each test gets a fresh served folder, a fresh local folder, a server that publishes the served
// folder, and one transport. Members are built in declaration order, so served exists before the
// server that takes its path.
class Transport : public testing::Test {
 protected:
  test::TempFolder served;
  test::TempFolder local;
  test::HttpServer server{served.path()};
  // One transport carries every download in a test, so a connection it keeps may be reused from
  // one case to the next.
  HttpTransport transport{kShort};
};

// Each case starts from a target holding "old" and checks four things: the outcome, the status,
// the target's contents, and that the folder holds only the target. Then all cases run together
// through start and run, and each must end the same way.
TEST_F(Transport, OnlyACompleteBodyWithStatus200ReplacesTheFile) {
  const std::string body(3000, 'x');  // several pieces
  served.write("ok.bin", body);
  served.write("empty.bin", "");
  const struct {
    const char* path;
    DownloadOutcome outcome;
    long status;
    std::string after;  // the target afterwards; it held "old" before
  } cases[] = {
      {"/ok.bin", DownloadOutcome::Ok, 200, body},
      {"/empty.bin", DownloadOutcome::Ok, 200, ""},
      {"/missing.bin", DownloadOutcome::HttpStatus, 404, "old"},
      {"/_error", DownloadOutcome::HttpStatus, 500, "old"},
      {"/_drop", DownloadOutcome::TransferBroken, 200, "old"},
      {"/_slow", DownloadOutcome::TooSlow, 200, "old"},
      {"/_trickle", DownloadOutcome::TooSlow, 200, "old"},
      {"/_endless", DownloadOutcome::TooLarge, 200, "old"},
      {"/_huge", DownloadOutcome::TooLarge, 200, "old"},
      {"/_silent", DownloadOutcome::NoAnswer, 0, "old"},
      {"/_hangup", DownloadOutcome::NoAnswer, 0, "old"},
      {"/_ftp", DownloadOutcome::RefusedScheme, 302, "old"},
      {"/_file", DownloadOutcome::RefusedScheme, 302, "old"},
      // Bytes beyond the announced length are not part of the body.
      {"/_long", DownloadOutcome::Ok, 200, std::string(10, 'L')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto target = local.write("dir/target.vrx", "old");
    // Only Ok rows change the target. A 404 or 500 answer, a broken or slow transfer and a refused
    // redirect all leave "old", while an empty 200 body replaces it with an empty file.
    const DownloadResult result = transport.download(server.url(c.path), target, kLargest);
    EXPECT_EQ(result.outcome, c.outcome) << Describe(result);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(test::ReadFile(target), c.after);
    EXPECT_EQ(test::Entries(local / "dir"), std::set<std::string>{"target.vrx"}) << "no temporary file is left";
  }

  // All at once: each comes back once, as it did alone.
  local.makeFolder("many");
  // Each download gets its own AtomicFile, which is committed only after an ok result. Holding
  // them by unique_ptr keeps the objects handed to start at fixed addresses while the vector
  // grows.
  std::vector<std::unique_ptr<AtomicFile>> files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    files.push_back(std::make_unique<AtomicFile>());
    ASSERT_EQ(files.back()->open(local / "many" / std::to_string(i)), "");
    // The case index doubles as the download's id, so each finished download maps back to its row
    // through cases[done.id].
    transport.start(i, server.url(cases[i].path), *files.back(), kLargest);
  }
  EXPECT_EQ(transport.running(), std::size(cases));
  std::vector<int> ended(std::size(cases), 0);
  std::set<std::string> stored;
  // run() is called until nothing is running; each call hands back the downloads that ended during
  // it, in whatever order they ended.
  while (transport.running() > 0) {
    for (const FinishedDownload& done : transport.run()) {
      ASSERT_LT(done.id, std::size(cases));
      const auto& c = cases[done.id];
      SCOPED_TRACE(c.path);
      ++ended[done.id];
      EXPECT_EQ(done.result.outcome, c.outcome) << Describe(done.result);
      EXPECT_EQ(done.result.status, c.status);
      // A failed download is never committed; its AtomicFile is destroyed uncommitted at
      // files.clear() below.
      if (!done.result.ok()) continue;
      // Only after commit may the number appear as a file in many, and it is then recorded in
      // stored.
      EXPECT_EQ(files[done.id]->commit(), "");
      EXPECT_EQ(test::ReadFile(local / "many" / std::to_string(done.id)), c.after);
      stored.insert(std::to_string(done.id));
    }
  }
  // Every id must finish exactly once: a count of 0 means a download was lost, and a count of 2
  // means it was reported twice.
  EXPECT_EQ(ended, std::vector<int>(std::size(cases), 1));
  // Destroying the AtomicFile objects, the uncommitted ones included, must leave only the
  // committed names in many.
  files.clear();
  EXPECT_EQ(test::Entries(local / "many"), stored) << "no temporary file is left";
}

// Problems found before any body arrives come back as an outcome in the result, and no target is
// made. These are no listener, a malformed URL, a scheme other than http or https, and a target
// folder that does not exist.
TEST_F(Transport, FailuresBeforeTheTransferAreValues) {
  // The lambda starts a server on an empty folder, takes a URL from it, and lets both go when it
  // returns. That leaves closedUrl pointing at a port with no server behind it.
  const std::string closedUrl = [] {
    test::TempFolder empty;
    const test::HttpServer gone(empty.path());
    return gone.url("/x");
  }();
  const auto target = local / "new.vrx";
  const struct {
    std::string url;
    std::filesystem::path target;
    DownloadOutcome outcome;
  } cases[] = {
      {closedUrl, target, DownloadOutcome::CannotConnect},
      {"http://", target, DownloadOutcome::CannotConnect},
      {"ftp://127.0.0.1/x", target, DownloadOutcome::RefusedScheme},
      {"file:///etc/passwd", target, DownloadOutcome::RefusedScheme},
      {server.url("/x"), local / "no-such-folder" / "x", DownloadOutcome::WriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const DownloadResult result = transport.download(c.url, c.target, kLargest);
    // Wine can report a refused connection as one that closed unanswered.
    const bool wineRefusal =
        test::kOnWindows && c.url == closedUrl && result.outcome == DownloadOutcome::NoAnswer;
    // Only the outcome check is skipped for that one case; the target must still not exist.
    if (!wineRefusal) {
      EXPECT_EQ(result.outcome, c.outcome) << Describe(result);
    }
    EXPECT_FALSE(std::filesystem::exists(c.target));
  }
  // No temporary file and no folder are left in local after any of these failures.
  EXPECT_EQ(test::Entries(local.path()), std::set<std::string>{});
  // A WriteFailed result must carry its own problem text, and Describe must include that text in
  // its words.
  const DownloadResult unwritable = transport.download(server.url("/x"), local / "no-such-folder" / "x", kLargest);
  EXPECT_NE(unwritable.problem, "");
  EXPECT_NE(Describe(unwritable).find(unwritable.problem), std::string::npos);
}

// /_headers answers with the request's headers as its body, so the stored file shows what the
// transport sent.
TEST_F(Transport, BypassesCachesNamesItselfAndKeepsTheConnection) {
  const auto first = local / "first";
  const auto second = local / "second";
  ASSERT_TRUE(transport.download(server.url("/_headers"), first, kLargest).ok());
  ASSERT_TRUE(transport.download(server.url("/_headers"), second, kLargest).ok());
  const std::string headers = test::ReadFile(first);
  EXPECT_NE(headers.find("Cache-Control: no-cache\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Pragma: no-cache\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("User-Agent: " + UserAgent() + "\n"), std::string::npos) << headers;
  EXPECT_EQ(UserAgent().rfind("Vostrel/", 0), 0u);
  // peer keeps the text from "Peer: " to the end. The same text for two downloads is what the test
  // takes as one reused connection.
  const auto peer = [](const std::string& text) { return text.substr(text.find("Peer: ")); };
  EXPECT_EQ(peer(headers), peer(test::ReadFile(second))) << "one connection for both";
}

TEST_F(Transport, LetsTheCallerRunWhileABodyStalls) {
  // A window keeps painting through this callback while a slow server waits
  // (here 5 s between the first bytes and the rest). Showing a window takes
  // several turns of its event loop, so once a second (libcurl's own pace
  // while nothing arrives) left a progress window shown then blank for
  // seconds: the callback comes at least every 50 ms, some 100 times here.
  int calls = 0;
  HttpTransport patient{TransportLimits{2, 10, 1}};  // waits through the pause
  patient.whileWaiting = [&] { ++calls; };
  (void)patient.download(server.url("/_slow"), local / "slow", kLargest);
  // One call per 50 ms over the 5 s pause gives about 100 calls. The floor of 40 leaves room for a
  // loaded machine, while once a second would give only about 5.
  EXPECT_GE(calls, 40);
}

// With 5000 bytes served, a cap of 5000 is met exactly and taken, and a cap of 4999 is refused.
// The chunked /_endless body, which has no length, is cut off at its cap of 196608 bytes (3 ×
// 65536).
TEST_F(Transport, ABodyUpToTheLimitIsTakenOneByteMoreIsNot) {
  served.write("exact.bin", std::string(5000, 'x'));
  const struct {
    const char* path;  // announced, or sent chunked without a length
    std::uint64_t largest;
    DownloadOutcome outcome;
  } cases[] = {
      {"/exact.bin", 5000, DownloadOutcome::Ok},
      {"/exact.bin", 4999, DownloadOutcome::TooLarge},
      {"/_endless", 65536 * 3, DownloadOutcome::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.largest));
    const auto target = local.write("target", "old");
    const DownloadResult result = transport.download(server.url(c.path), target, c.largest);
    EXPECT_EQ(result.outcome, c.outcome) << Describe(result);
    // The byte count stays within the cap both when the length was announced and when the body was
    // cut off while arriving.
    EXPECT_LE(result.bytes, c.largest) << "nothing past the limit is written";
    EXPECT_EQ(test::ReadFile(target), c.outcome == DownloadOutcome::Ok ? std::string(5000, 'x') : "old");
  }
}

// Describe opens with a phrase that names the limit that was hit. The 100000-byte cap is worded in
// bytes, while 1 << 20 = 1048576 is worded as "1 MiB".
TEST_F(Transport, EachOutcomeIsWordedWithItsLimit) {
  const struct {
    const char* path;
    std::uint64_t largest;
    std::string words;  // the start of Describe's words
  } cases[] = {
      {"/_silent", kLargest, "the server did not answer in 1 s"},
      {"/_hangup", kLargest, "the server did not answer"},
      {"/_trickle", kLargest, "too slow: less than 1024 bytes a second for 1 s"},
      {"/_huge", kLargest, "larger than 100000 bytes"},
      {"/_endless", std::uint64_t{1} << 20, "larger than 1 MiB"},
      {"/missing", kLargest, "HTTP status 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string words = Describe(transport.download(server.url(c.path), local / "target", c.largest));
    EXPECT_EQ(words.substr(0, c.words.size()), c.words) << words;
    // Every row reached the server, so no row may use the phrase for a URL that could not be
    // opened.
    EXPECT_EQ(words.find("Can't open URL!"), std::string::npos) << "the server was reached";
  }
}

TEST(SystemProxy, WindowsProxyListsBecomeLibcurlSettings) {
  const struct {
    const char* proxy;
    const char* bypass;
    const char* scheme;
    ProxySetting expected;
  } cases[] = {
      {"proxy.lan:8080", "", "http", {"proxy.lan:8080", ""}},
      {"proxy.lan:8080", "", "https", {"proxy.lan:8080", ""}},
      {"http=web.lan:80;https=secure.lan:443", "", "https", {"secure.lan:443", ""}},
      {"http=web.lan:80 https=secure.lan:443", "", "http", {"web.lan:80", ""}},
      {"HTTP=web.lan:80", "", "http", {"web.lan:80", ""}},
      {"ftp=files.lan:21", "*.corp;x.org", "http", {"", ""}},
      {"", "*.corp", "http", {"", ""}},
      {"proxy.lan:8080", "*.corp; x.org;<local>", "http", {"proxy.lan:8080", ".corp,x.org,localhost,127.0.0.1,::1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.proxy) + " | " + c.bypass + " | " + c.scheme);
    const ProxySetting got = ParseSystemProxy(c.proxy, c.bypass, c.scheme);
    EXPECT_EQ(got.proxy, c.expected.proxy);
    EXPECT_EQ(got.noProxy, c.expected.noProxy);
  }
}

}  // namespace
}  // namespace vostrel
