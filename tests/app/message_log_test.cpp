/*
 * Tests MessageLog. Every appended entry reaches onAppended whole, and it is kept in entries()
 * only while keeping is on. Keeping is on unless keepEntries(false) is called, as the second test
 * relies on. clear empties the kept list and calls onCleared once.
 */
#include "app/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp1251.h"

namespace vostrel {
namespace {

// A result entry with a fixed offset text and NotFound, differing only in text and hidden hex.
LogEntry Result(std::string text, std::string hex) {
  LogEntry entry;
  entry.text = std::move(text);
  entry.hex = std::move(hex);
  entry.change = ChangeResult::NotFound;
  entry.offsetText = "0012AB34";
  return entry;
}

// Entries keep every part as given: a no-break space is text like any other.
TEST(MessageLog, EntriesAreKeptAndHandedOnWhole) {
  const std::string nbsp = "\xC2\xA0";
  // Both modes must hand on the same four entries; only what size() and entries() report differs
  // between them.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "handed on only");
    MessageLog log;
    log.keepEntries(keep);
    std::vector<LogEntry> appended;
    log.onAppended = [&](const LogEntry& entry) { appended.push_back(entry); };
    log.append(Result("h0012AB34 ... Not Found", "12AB34CD"));
    log.append("Patched 4 bytes of 6 target");  // the previous line's hex and change must not linger
    log.append("a" + nbsp + "b" + nbsp + "c");
    log.append(Result("h00" + nbsp + "12 ... Not Found", ""));

    ASSERT_EQ(appended.size(), 4u);
    EXPECT_EQ(appended[0].text, "h0012AB34 ... Not Found");
    EXPECT_EQ(appended[0].hex, "12AB34CD");
    EXPECT_EQ(appended[0].change, ChangeResult::NotFound);
    EXPECT_EQ(appended[1].text, "Patched 4 bytes of 6 target");
    EXPECT_EQ(appended[1].hex, "");
    // A plain line carries no change at all, and that tests false.
    EXPECT_FALSE(appended[1].change);
    EXPECT_EQ(appended[2].text, "a" + nbsp + "b" + nbsp + "c");
    EXPECT_EQ(appended[2].hex, "");
    // The no-break space inside the text does not cut it short or change it.
    EXPECT_EQ(appended[3].text, "h00" + nbsp + "12 ... Not Found");
    if (keep) {
      ASSERT_EQ(log.size(), 4u);
      EXPECT_EQ(log.entries()[0].hex, "12AB34CD");
      EXPECT_EQ(log.entries()[2].text, appended[2].text);
    } else {
      EXPECT_EQ(log.size(), 0u);
    }
  }
}

TEST(MessageLog, ClearRemovesEveryEntry) {
  MessageLog log;
  int cleared = 0;
  log.onCleared = [&] { ++cleared; };
  log.append("first");
  log.append(Result("second", "00"));
  log.clear();
  EXPECT_EQ(log.size(), 0u);
  // The callback fires once for a single clear, however many entries it removes.
  EXPECT_EQ(cleared, 1);
  log.append("third");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.entries()[0].text, "third");
}

}  // namespace
}  // namespace vostrel
