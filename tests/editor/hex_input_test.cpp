/*
 * Feeds each case's edits to CheckHexInput in order and carries the returned lastGood into the
 * next call, checking the shown text and caret after every edit.
 */
#include "editor/hex_input.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// Each case is a run of changes of one field, starting empty; after each the
// field shows `shown`.
TEST(HexInput, KeepsHexAndPutsTheLastGoodTextBack) {
  // One edit: the text and caret the field holds after it, and the text and caret it must show.
  struct Step {
    HexFieldText changed;
    HexFieldText shown;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"1 then g", {{{"1", 1}, {"1", 1}}, {{"1g", 2}, {"1", 1}}}},
      {"AbC in either case", {{{"A", 1}, {"A", 1}}, {{"Ab", 2}, {"Ab", 2}}, {{"AbC", 3}, {"AbC", 3}}}},
      {"7F emptied at once, then x",
       {{{"7", 1}, {"7", 1}}, {{"7F", 2}, {"7F", 2}}, {{"", 0}, {"", 0}}, {{"x", 1}, {"7F", 2}}}},
      {"7F emptied one by one, then x",
       {{{"7", 1}, {"7", 1}}, {{"7F", 2}, {"7F", 2}}, {{"7", 1}, {"7", 1}}, {{"", 0}, {"", 0}}, {{"x", 1}, {"7", 1}}}},
      {"a paste with a blank", {{{"5", 1}, {"5", 1}}, {{"512 34", 6}, {"5", 1}}}},
      {"refused before anything good", {{{"g", 1}, {"", 0}}}},
      {"the caret comes back where it was", {{{"ABCD", 2}, {"ABCD", 2}}, {{"ABzCD", 3}, {"ABCD", 2}}}},
      {"not ASCII", {{{"0", 1}, {"0", 1}}, {{"0\u0430", 2}, {"0", 1}}}},
      {"letters past f", {{{"FF", 2}, {"FF", 2}}, {{"FFG", 3}, {"FF", 2}}, {{"FFz", 3}, {"FF", 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty, so an edit refused before any accepted one shows empty text with caret 0.
    HexFieldText lastGood;
    for (const Step& step : c.steps) {
      const HexInput input = CheckHexInput(lastGood, step.changed);
      EXPECT_EQ(input.shown.text, step.shown.text) << step.changed.text;
      EXPECT_EQ(input.shown.caret, step.shown.caret) << step.changed.text;
      // An emptied field is not kept as lastGood: after 7F is cleared at once, x brings back 7F
      // with caret 2.
      lastGood = input.lastGood;
    }
  }
}

}  // namespace
}  // namespace vostrel
