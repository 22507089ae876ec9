// The one rule for a way into the plugin tree: no symbolic link on it leads
// out. Real links in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/skip.h"
#include "tests/support/temp_folder.h"
#include "update/tree_path.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

TEST(TreePath, NoLinkOnTheWayLeadsOut) {
  VOSTREL_SKIP_ON_WINDOWS(test::kNoLinksOnWindows);
  test::TempFolder folder;
  const fs::path tree = folder.makeFolder("tree");
  folder.write("outside/secret.vrx", "secret");
  folder.write("tree/K750/R1/clock.vrx", "clock");
  fs::create_directory_symlink(folder / "outside", tree / "Out");                 // a folder out
  fs::create_symlink(folder / "outside/secret.vrx", tree / "K750/R1/secret.vrx");  // a file out
  fs::create_symlink(tree / "Out", tree / "Chain");                               // a link to a link out
  fs::create_symlink("../../Out", tree / "K750/R1/Relative");                     // relative, out
  fs::create_symlink(folder / "outside/new.vrx", tree / "K750/R1/new.vrx");       // to nothing, outside
  fs::create_symlink(tree / "K750/R1/clock.vrx", tree / "K750/R1/alias.vrx");     // inside
  fs::create_directory_symlink(tree / "K750", tree / "Alias");                    // inside
  fs::create_symlink(tree / "Alias", tree / "AliasChain");                        // a link to a link inside
  fs::create_symlink(tree / "Loop", tree / "Loop");                               // round in a loop
  fs::create_directory_symlink(tree, tree / "Root");                              // the tree itself
  const fs::path root = fs::canonical(tree);
  const struct {
    const char* relative;
    const char* reason;  // empty: the way may be used; otherwise a part of the reason
  } cases[] = {
      {"K750/R1/clock.vrx", ""},
      {"K750/R1/missing.vrx", ""},
      {"New/R1/x.vrx", ""},
      {"links.lst", ""},
      {"K750/R1/alias.vrx", ""},
      {"Alias/R1/clock.vrx", ""},
      {"AliasChain/R1/x.vrx", ""},
      {"Root/K750/R1/clock.vrx", ""},
      {"Out", "leads out"},
      {"Out/secret.vrx", "leads out"},
      {"Out/R1/x.vrx", "leads out"},
      {"Chain/secret.vrx", "leads out"},
      {"K750/R1/secret.vrx", "leads out"},
      {"K750/R1/Relative/x.vrx", "leads out"},
      {"K750/R1/new.vrx", "leads nowhere"},
      {"Loop/x.vrx", "leads nowhere"},
      {"../outside/secret.vrx", "leads out"},
      {"K750/../../outside/x.vrx", "leads out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const std::string reason = LeavesTree(root, c.relative);
    if (std::string(c.reason).empty()) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
  EXPECT_NE(LeavesTree(root, folder / "outside/secret.vrx"), "") << "an absolute path";
}

}  // namespace
}  // namespace vostrel
