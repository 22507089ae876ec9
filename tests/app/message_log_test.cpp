#include "app/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp1251.h"

namespace vostrel {
namespace {

const std::string kNb(kNbsp);

TEST(MessageLog, SplitsALineAtItsFirstNoBreakSpace) {
  struct Case {
    std::string line;
    std::string text;
    std::string hex;
  };
  const Case cases[] = {
      {"h0012AB34 ... Ok -> 4 bytes" + kNb + "12AB34CD", "h0012AB34 ... Ok -> 4 bytes", "12AB34CD"},
      {"Patched 4 bytes of 6 target", "Patched 4 bytes of 6 target", ""},
      {"", "", ""},
      {"h ... Not Found" + kNb, "h ... Not Found", ""},
      {kNb + "AB", "", "AB"},
      {"a" + kNb + "b" + kNb + "c", "a", "b" + kNb + "c"},
      {"Размер файла: 00000010", "Размер файла: 00000010", ""},
      {"one byte \xA0 is not the separator", "one byte \xA0 is not the separator", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MessageLog log;
    std::vector<LogEntry> appended;
    log.onAppended = [&](const LogEntry& entry) { appended.push_back(entry); };
    log.append(c.line);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.entries()[0].text, c.text);
    EXPECT_EQ(log.entries()[0].hex, c.hex);
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended[0].text, c.text);
    EXPECT_EQ(appended[0].hex, c.hex);
  }
}

TEST(MessageLog, WithoutKeepingEntriesEveryLineIsStillHandedOn) {
  MessageLog log;
  log.keepEntries(false);
  std::vector<LogEntry> appended;
  log.onAppended = [&](const LogEntry& entry) { appended.push_back(entry); };
  log.append("h0012AB34 ... Ok -> 4 bytes" + kNb + "12AB34CD");
  log.append("Patched 4 bytes of 6 target");  // the previous line's hex must not linger
  log.append("a" + kNb + "b" + kNb + "c");
  EXPECT_EQ(log.size(), 0u);
  ASSERT_EQ(appended.size(), 3u);
  EXPECT_EQ(appended[0].text, "h0012AB34 ... Ok -> 4 bytes");
  EXPECT_EQ(appended[0].hex, "12AB34CD");
  EXPECT_EQ(appended[1].text, "Patched 4 bytes of 6 target");
  EXPECT_EQ(appended[1].hex, "");
  EXPECT_EQ(appended[2].text, "a");
  EXPECT_EQ(appended[2].hex, "b" + kNb + "c");
}

TEST(MessageLog, ClearRemovesEveryEntry) {
  MessageLog log;
  int cleared = 0;
  log.onCleared = [&] { ++cleared; };
  log.append("first");
  log.append("second" + kNb + "00");
  log.clear();
  EXPECT_EQ(log.size(), 0u);
  EXPECT_EQ(cleared, 1);
  log.append("third");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.entries()[0].text, "third");
}

}  // namespace
}  // namespace vostrel
