// The main of every GUI test binary: the tests run inside one QApplication,
// offscreen unless QT_QPA_PLATFORM says else, in a home of their own, whether
// ctest or a person starts the binary. Listing the tests (which ctest does at
// build time) needs no application and creates none.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/gui/program.h"
#include "tests/support/gui/isolated_home.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  vostrel::test::PreferOffscreen();
  return vostrel::test::RunInOwnHome(argc, argv, [](QApplication& application) {
    vostrel::gui::InstallQtTranslation(application);
    return RUN_ALL_TESTS();
  });
}
