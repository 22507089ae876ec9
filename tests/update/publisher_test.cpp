// Publishing a Plugins tree, serving it and updating from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/skip.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"
#include "update/publisher.h"
#include "update/server_tree.h"
#include "update/update_client.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// plugins holds a small tree of phone folders, revision folders and files, including an empty
// file, a name with Cyrillic letters and a blank, and a revision with no files. served is the
// folder where Publish writes its output.
class Publishing : public testing::Test {
 protected:
  Publishing() {
    plugins.write("K750/R1CA021/clock.vrx", "[Plugin]\r\nclock\r\n");
    plugins.write("K750/R1CA021/Часы будильник.vrx", "[Plugin]\r\n\xD7\xE0\xF1\xFB\r\n");
    plugins.write("K750/R1CA021/empty.vrx", "");
    plugins.write("W800/R1BD001/menu.vrx", std::string(5000, 'm'));
    plugins.makeFolder("W800/R1EMPTY");
  }
  test::TempFolder plugins;
  test::TempFolder served;
};

// Only files inside a phone folder and then a revision folder are published. The stray files at
// the top and at phone level appear neither in the lists nor among the skipped files.
TEST_F(Publishing, WritesBothListsAndTheTree) {
  plugins.write("stray.txt", "not in a revision");
  plugins.write("K750/also-stray.txt", "not in a revision");
  // Windows makes no file of a device's name: there the publisher meets none.
  const bool withDevice = !test::kOnWindows;
  if (withDevice) plugins.write("K750/R1CA021/CON.vrx", "refused by the client");
  const fs::path out = served / "vostrel/plugins";
  const PublishResult result = Publish(plugins.path(), "http://h.example/vostrel/plugins", out);
  EXPECT_EQ(result.problem, "");
  ASSERT_EQ(result.skipped.size(), withDevice ? 1u : 0u);
  if (withDevice) {
    EXPECT_EQ(result.skipped[0].path, "K750/R1CA021/CON.vrx");
  }
  EXPECT_EQ(result.published.size(), 4u);

  const std::string base = "http://h.example/vostrel/plugins/";
  // links.lst holds one full URL for each published file, with non-ASCII bytes and blanks
  // percent-encoded from UTF-8, and every line ends in CR LF.
  EXPECT_EQ(test::ReadFile(out / "links.lst"),
            base + "K750/R1CA021/clock.vrx\r\n" + base + "K750/R1CA021/empty.vrx\r\n" + base +
                "K750/R1CA021/%D0%A7%D0%B0%D1%81%D1%8B%20%D0%B1%D1%83%D0%B4%D0%B8%D0%BB%D1%8C%D0%BD%D0%B8%D0%BA.vrx\r\n" +
                base + "W800/R1BD001/menu.vrx\r\n");
  const std::string web = test::ReadFile(out / "web.lst");
  // web.lst uses the bracket tree form with names in Windows-1251, and the empty revision R1EMPTY
  // is listed with no brackets after it.
  EXPECT_EQ(web, "K750\r\n(\r\nR1CA021\r\n(\r\nclock.vrx\r\nempty.vrx\r\n\xD7\xE0\xF1\xFB \xE1\xF3\xE4\xE8\xEB\xFC\xED\xE8\xEA.vrx\r\n)\r\n)\r\n"
                 "W800\r\n(\r\nR1BD001\r\n(\r\nmenu.vrx\r\n)\r\nR1EMPTY\r\n)\r\n");
  const std::vector<TreeItem> tree = BuildServerTree(web);
  ASSERT_EQ(tree.size(), 2u);
  // Reading web.lst back turns the Windows-1251 name into UTF-8 again.
  EXPECT_EQ(tree[0].children[0].children[2].text, "Часы будильник.vrx");
}

TEST_F(Publishing, NothingIsReadThroughALinkOutOfTheTree) {
  VOSTREL_SKIP_ON_WINDOWS(test::kNoLinksOnWindows);
  test::TempFolder outside;
  outside.write("secret.vrx", "secret");
  outside.write("R9/secret.vrx", "secret");
  const fs::path tree = plugins.path();
  // Links that lead outside the plugin folder are skipped with a reason, whether direct, through a
  // chain or by a relative path. Links that stay inside are followed and published under the
  // link's own path.
  fs::create_directory_symlink(outside.path(), tree / "Phone");                  // a phone folder out
  fs::create_directory_symlink(outside.path(), tree / "K750/Revision");          // a revision folder out
  fs::create_symlink(outside / "secret.vrx", tree / "K750/R1CA021/secret.vrx");  // a file out
  fs::create_symlink(tree / "K750/R1CA021/secret.vrx", tree / "K750/R1CA021/chain.vrx");  // a link to it
  fs::create_symlink("../../../" + outside.path().filename().string() + "/secret.vrx",
                     tree / "W800/R1BD001/relative.vrx");  // relative, out (both folders are in /tmp)
  // Links that stay inside are followed.
  fs::create_symlink(tree / "K750/R1CA021/clock.vrx", tree / "W800/R1BD001/clock.vrx");
  fs::create_directory_symlink(tree / "W800/R1BD001", tree / "W800/Alias");

  const fs::path out = served / "out";
  const PublishResult result = Publish(tree, "http://h/p/", out);
  EXPECT_EQ(result.problem, "");
  std::map<std::string, std::string> skipped;
  for (const PublishSkip& skip : result.skipped) skipped[skip.path] = skip.reason;
  const std::string leadsOut = "a symbolic link leads out of the plugin folder";
  EXPECT_EQ(skipped, (std::map<std::string, std::string>{{"Phone", leadsOut},
                                                          {"K750/Revision", leadsOut},
                                                          {"K750/R1CA021/secret.vrx", leadsOut},
                                                          {"K750/R1CA021/chain.vrx", leadsOut},
                                                          {"W800/R1BD001/relative.vrx", leadsOut},
                                                          // the same link through the alias: still out
                                                          {"W800/Alias/relative.vrx", leadsOut}}));
  // W800/Alias is a second path to R1BD001, so its files are published once under each path.
  EXPECT_EQ(result.published, (std::vector<std::string>{"K750/R1CA021/clock.vrx", "K750/R1CA021/empty.vrx",
                                                         "K750/R1CA021/Часы будильник.vrx", "W800/Alias/clock.vrx",
                                                         "W800/Alias/menu.vrx", "W800/R1BD001/clock.vrx",
                                                         "W800/R1BD001/menu.vrx"}));
  // No output file may hold the contents of the outside folder.
  for (const auto& [path, bytes] : test::FilesUnder(out)) {
    SCOPED_TRACE(path);
    EXPECT_NE(bytes, "secret");
  }
  EXPECT_EQ(test::ReadFile(out / "W800/Alias/clock.vrx"), "[Plugin]\r\nclock\r\n");
}

TEST_F(Publishing, ControlCharactersInNamesAreLeftOut) {
  VOSTREL_SKIP_ON_WINDOWS("Windows allows no control character and no device name as a file's name");
  plugins.write("K750/R1CA021/a\xC2\x9B[2J.vrx", "C1");
  plugins.write("K750/R1CA021/b\x1B[2J.vrx", "C0");
  plugins.write("K750/R1CA021/ lead.vrx", "leading blank");
  plugins.write("K750/R1CA021/COM0.vrx", "device");
  const PublishResult result = Publish(plugins.path(), "http://h/p/", served / "out");
  std::vector<std::string> skipped;
  for (const PublishSkip& skip : result.skipped) skipped.push_back(skip.path + ": " + skip.reason);
  // Sorted so the order of the folder walk does not matter.
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::string>{"K750/R1CA021/ lead.vrx: a blank at the start of the name",
                                               "K750/R1CA021/COM0.vrx: a reserved device name",
                                               "K750/R1CA021/a\xC2\x9B[2J.vrx: a control character in the name",
                                               "K750/R1CA021/b\x1B[2J.vrx: a control character in the name"}));
  // The four fixture files are still published beside the refused ones.
  EXPECT_EQ(result.published.size(), 4u);
}

// End to end: the tree is published into the folder the test HTTP server serves, and a client
// fetches everything into an empty Plugins folder.
TEST_F(Publishing, AServedTreeUpdatesAnEmptyFolderByteForByte) {
  const test::HttpServer server(served.path());
  const std::string base = server.url("/vostrel/plugins/");
  ASSERT_EQ(Publish(plugins.path(), base, served / "vostrel/plugins").problem, "");

  test::TempFolder local;
  local.makeFolder("Plugins");
  UpdateClient client(base, local / "Plugins", TransportLimits{2, 1});
  const UpdateSummary summary = client.fullUpdate();
  EXPECT_TRUE(summary.listFetched);
  EXPECT_TRUE(summary.failures.empty());
  EXPECT_EQ(summary.fetched.size(), 4u);

  // links.lst is removed first, since the comparison is with the source tree, which holds no such
  // file. The rest must match it by path and by bytes.
  fs::remove(local / "Plugins/links.lst");
  EXPECT_EQ(test::FilesUnder(local / "Plugins"), test::FilesUnder(plugins.path()));
}

}  // namespace
}  // namespace vostrel
