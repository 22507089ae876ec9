// The lock of a tree and the folders its holder makes, with real files and,
// on POSIX, real processes ended by signals.

#include "platform/tree_lock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/child.h"
#endif
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// A holder makes A, A/B and C, puts a file in C; a folder of the user's,
// Mine, is there from the start.
class HeldTree : public testing::Test {
 protected:
  HeldTree() { folder.makeFolder("Mine"); }

  // Makes the folders as above; empty text when all went well.
  static std::string MakeFolders(TreeLock& lock, const fs::path& root) {
    for (const char* made : {"A", "A/B", "C"}) {
      if (const std::error_code error = lock.makeFolder(made)) return made + (": " + error.message());
    }
    test::WriteFile(root / "C/file", "kept");
    return {};
  }
  // What the tree holds once the empty folders the holder made are gone.
  static std::set<std::string> Kept() { return {"C", "Mine"}; }

  test::TempFolder folder;
};

TEST_F(HeldTree, OneHolderAtATimeAndItsEmptyFoldersGoAtRelease) {
  TreeLock lock;
  ASSERT_EQ(lock.take(folder.path()), TreeLock::Taken::Yes);
  EXPECT_TRUE(lock.leftBehind().empty());
  ASSERT_EQ(MakeFolders(lock, folder.path()), "");
  EXPECT_EQ(lock.makeFolder("Mine"), std::error_code()) << "a folder that is there is no error";

  TreeLock second;
  EXPECT_EQ(second.take(folder.path()), TreeLock::Taken::Busy) << "in this process";
#ifndef _WIN32
  const test::ChildOutcome other = test::InChild([&] {
    TreeLock there;
    return std::string(there.take(folder.path()) == TreeLock::Taken::Busy ? "busy" : "taken");
  });
  EXPECT_EQ(other.text, "busy") << "in another process";
#endif

  lock.release();
  EXPECT_EQ(test::Entries(folder.path()), Kept()) << "the lock file goes too";
  EXPECT_EQ(test::ReadFile(folder / "C/file"), "kept");
  ASSERT_EQ(second.take(folder.path()), TreeLock::Taken::Yes);
  EXPECT_TRUE(second.leftBehind().empty()) << "a release leaves no record";
}

#ifndef _WIN32
// Each signal that ends a program unless it is handled: the holder's empty
// folders go, and the lock file; SIGKILL leaves them, recorded for the next
// holder, and lets go of the lock.
TEST_F(HeldTree, ASignalRemovesTheEmptyFoldersMadeAndSigkillLeavesThemToTheNextHolder) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const test::ChildOutcome outcome = test::InChild([&] {
      const rlimit noCore{0, 0};  // SIGQUIT would leave a core file
      ::setrlimit(RLIMIT_CORE, &noCore);
      TreeLock lock;
      if (lock.take(folder.path()) != TreeLock::Taken::Yes) return std::string("<not taken>");
      if (std::string problem = MakeFolders(lock, folder.path()); !problem.empty()) return problem;
      ::raise(signal);
      return std::string("<lived on>");
    });
    EXPECT_EQ(outcome.signal(), signal) << outcome.text;
    TreeLock next;
    ASSERT_EQ(next.take(folder.path()), TreeLock::Taken::Yes);
    if (signal == SIGKILL) {
      EXPECT_EQ(next.leftBehind(), (Paths{"A", "A/B", "C"}));
      EXPECT_TRUE(next.removeIfEmpty("A/B"));
      EXPECT_TRUE(next.removeIfEmpty("A"));
      EXPECT_FALSE(next.removeIfEmpty("C")) << "it holds a file";
    } else {
      EXPECT_TRUE(next.leftBehind().empty());
    }
    next.release();
    EXPECT_EQ(test::Entries(folder.path()), Kept());
    EXPECT_EQ(test::ReadFile(folder / "C/file"), "kept");
    fs::remove_all(folder / "C");
  }
}
#endif

}  // namespace
}  // namespace vostrel
