/*
 * Checks where the plugins folder and the user's data folder are found, and whose login name the
 * program sees. PluginsFolder gives Plugins beside the program unless IsInstalled finds a file at
 * InstalledMarker's relative path from the program folder; then it gives Plugins under the data
 * folder's vostrel folder. Each test sets environment variables through Variable, which holds them
 * only while it lives.
 */
#include "app/plugins_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/current_user.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

// An environment variable for the life of the object; a path as its text.
class Variable : public test::ScopedVariable {
 public:
  using ScopedVariable::ScopedVariable;
  // Passes the path's native text, so a path can set a variable as a string does.
  Variable(const char* name, const std::filesystem::path& value) : ScopedVariable(name, value.string()) {}
};

// The variable that names the user's data folder, and the file an
// installation puts beside (Linux: near) the program.
#ifdef _WIN32
constexpr const char* kDataVariable = "APPDATA";
constexpr const char* kMarkerExtension = ".exe";  // the installer's uninstaller
#else
constexpr const char* kDataVariable = "XDG_DATA_HOME";
constexpr const char* kMarkerExtension = ".desktop";
#endif

TEST(PluginsHome, BesideTheProgramUnlessItsDesktopEntryIsInstalledBesideItsFolder) {
  test::TempFolder root;
  const Variable data(kDataVariable, root / "data");
  const auto program = root / "usr" / "bin";
  std::filesystem::create_directories(program);
  EXPECT_EQ(InstalledMarker().filename().extension(), kMarkerExtension);
  EXPECT_TRUE(InstalledMarker().is_relative());

  EXPECT_FALSE(IsInstalled(program));
  EXPECT_EQ(PluginsFolder(program), program / "Plugins");

  // A folder at the marker's path must not count, so IsInstalled has to look for a file, not just
  // a name.
  std::filesystem::create_directories(program / InstalledMarker());
  EXPECT_FALSE(IsInstalled(program)) << "a folder of that name is no desktop entry";
  // Removed so that WriteFile below can make a file at that path.
  std::filesystem::remove(program / InstalledMarker());

  test::WriteFile(program / InstalledMarker(), "[Desktop Entry]\n");
#ifndef _WIN32
  // On Linux the marker's relative path climbs from usr/bin to usr/share/applications, where an
  // installed package puts its desktop entry.
  EXPECT_EQ(std::filesystem::weakly_canonical(program / InstalledMarker()),
            root / "usr" / "share" / "applications" / InstalledMarker().filename());
#endif
  EXPECT_TRUE(IsInstalled(program));
  EXPECT_EQ(PluginsFolder(program), root / "data" / "vostrel" / "Plugins");
  // The marker is looked up from the folder given, so a folder without one keeps Plugins beside
  // itself.
  EXPECT_EQ(PluginsFolder(root / "elsewhere"), root / "elsewhere" / "Plugins") << "a copy of the program elsewhere";
}

TEST(PluginsHome, TheUserDataFolderFollowsXdgDataHomeWhenItIsAbsolute) {
#ifdef _WIN32
  test::TempFolder data;
  const Variable appData("APPDATA", data.path());
  EXPECT_EQ(UserDataFolder(), data.path());
  // On Windows only APPDATA is checked; the XDG cases below are skipped.
  GTEST_SKIP() << "Windows names the folder in APPDATA, not XDG_DATA_HOME";
#endif
  test::TempFolder home;
  const Variable homeVariable("HOME", home.path());
  const struct {
    const char* name;
    std::optional<std::string> xdg;
    std::filesystem::path folder;
  } cases[] = {
      {"absolute", (home / "data").string(), home / "data"},
      {"absolute, untidy", (home / "data").string() + "/./x/../", home / "data/"},
      {"unset", std::nullopt, home / ".local/share"},
      {"empty", std::string(), home / ".local/share"},
      {"relative", std::string("relative/data"), home / ".local/share"},
  };
  // Untidy paths are normalised (./x/.. drops out, the trailing separator stays), while unset,
  // empty and relative values all fall back to .local/share under HOME.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Variable xdg("XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    EXPECT_EQ(UserDataFolder(), c.folder);
  }
}

TEST(CurrentUser, TheLoginNameIsTheUserTheProgramRunsAs) {
  // Whatever the environment says: the user database names the user.
  const Variable user("USER", "someone-else");
  const std::string name = CurrentLoginName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name, "someone-else");
}

}  // namespace
}  // namespace vostrel
