/*
 * Checks the About texts and the splash fade counter. The greeting keeps at most fourteen
 * characters of the login, the version line is a fixed prefix followed by the build's version, and
 * the fade steps opacity down from 255 to 0.
 */
#include "about/about_text.h"

#include <gtest/gtest.h>

#include "about/splash_fade.h"

namespace vostrel {
namespace {

TEST(AboutText, TheGreetingIsTheWordABlankAndAtMostFourteenCharactersOfTheName) {
  const struct {
    const char* login;
    const char* greeting;
  } cases[] = {
      {"anna", "Привет anna"},
      {"", "Привет "},
      {"fourteen_chars", "Привет fourteen_chars"},
      {"fifteen_letters", "Привет fifteen_letter"},
      {"a.very.long.login.name", "Привет a.very.long.lo"},
      // Characters, not bytes: fifteen Cyrillic letters are 30 bytes.
      {"пятнадцатьбукв!", "Привет пятнадцатьбукв"},
      {"ёжик", "Привет ёжик"},
  };
  // The empty login still gets the word and the blank, and the cut counts characters, so two-byte
  // letters are not split.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.login);
    EXPECT_EQ(GreetingText(c.login), c.greeting);
  }
}

// The build's version (the project's, in CMakeLists.txt), after the prefix.
TEST(AboutText, TheVersionIsTheBuildsVersion) { EXPECT_EQ(VersionText(), std::string("Версия: ") + VOSTREL_VERSION); }

// Starting at 255 and falling by 10 gives 245 after the first step and 5 after the 25th. The 26th
// step would give -5, is held at 0, and ends the fade.
TEST(SplashFade, FadesByTenEveryStepAndEndsAtZeroAfterTwentySixSteps) {
  SplashFade fade;
  EXPECT_FALSE(fade.fading());
  EXPECT_FALSE(fade.step()) << "a fade not started does nothing";
  EXPECT_EQ(fade.opacity(), 255);

  fade.start();
  EXPECT_TRUE(fade.fading());
  std::vector<int> seen;
  while (fade.fading()) {
    fade.step();
    seen.push_back(fade.opacity());
    // Guards against a fade that never ends, so the loop stops at 100 steps instead of hanging the
    // test.
    ASSERT_LE(seen.size(), 100u);
  }
  ASSERT_EQ(seen.size(), 26u);
  EXPECT_EQ(seen.front(), 245);
  EXPECT_EQ(seen[24], 5);
  EXPECT_EQ(seen.back(), 0) << "5 - 10 would go below 0";
  // The last step is left out of this check because it falls by 5, not 10.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i - 1] - seen[i], 10) << i;
  EXPECT_FALSE(fade.step());
  EXPECT_EQ(fade.opacity(), 0);

  // Starting again after the end runs from 255: one step gives 245 once more.
  fade.start();
  fade.step();
  fade.stop();
  EXPECT_FALSE(fade.fading());
  EXPECT_EQ(fade.opacity(), 245) << "stopped where it was";
  EXPECT_FALSE(fade.step());
}

}  // namespace
}  // namespace vostrel
