#include "text/plugin_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vostrel {
namespace {

// Change 0 has the bare names; a later change's number goes after the key's
// name and before its label's colon.
TEST(ChangeKeyName, NumbersNamesAndLabelsOfLaterChanges) {
  struct Case {
    PluginKey key;
    std::int32_t index;
    std::string name;
    std::string label;
  };
  const Case cases[] = {
      {kOffsetKey, 0, "Offset", "Смещение:"},
      {kOffsetKey, -4, "Offset", "Смещение:"},
      {kOffsetKey, 1, "Offset1", "Смещение1:"},
      {kSearchDataKey, 12, "SearchData12", "Искомое12:"},
      {kReplaceDataKey, 100, "ReplaceData100", "Замещаемое100:"},
      {kReplaceDataKey, INT32_MAX, "ReplaceData2147483647", "Замещаемое2147483647:"},
      {kMultiKey, 3, "Multi3", "Multi3"},  // a label without a colon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.name) + " " + std::to_string(c.index));
    EXPECT_EQ(ChangeKeyName(c.key.name, c.index).view(), c.name);
    EXPECT_EQ(ChangeKeyLabel(c.key.label, c.index).view(), c.label);
  }
}

TEST(NumberedText, RefusesWhatItCannotHold) {
  EXPECT_THROW(NumberedText(std::string(NumberedText::kCapacity, 'x'), 1, {}), std::length_error);
  EXPECT_EQ(NumberedText(std::string(NumberedText::kCapacity - 1, 'x'), 1, {}).view().size(),
            NumberedText::kCapacity);
}

}  // namespace
}  // namespace vostrel
