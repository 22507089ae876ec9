#include "engine/byte_counter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vostrel {
namespace {

class ByteCounterTest : public testing::Test {
 protected:
  void SetUp() override {
    counter.SStr = [this]() -> const std::string& { return search; };
    counter.onResult = [this](double patched) {
      reports.push_back(patched);
      targetDuringReport = counter.Target();
    };
  }
  void count(std::size_t length) {
    search = std::string(length, 'A');
    counter.doLength();
  }

  ByteCounter counter;
  std::string search;
  std::vector<double> reports;
  std::optional<double> targetDuringReport;
};

TEST_F(ByteCounterTest, CountsPatchedAndTargetBytesFromTheSearchText) {
  counter.notM1();
  count(4);
  EXPECT_EQ(counter.Result(), 2);
  count(6);
  EXPECT_EQ(counter.Result(), 3);
  counter.notFound();
  EXPECT_EQ(counter.Patched(), std::optional<double>(2));
  EXPECT_EQ(counter.Target(), std::optional<double>(5));

  counter.BytesR();
  EXPECT_EQ(reports, std::vector<double>{2});
  EXPECT_EQ(targetDuringReport, std::optional<double>(5));
  EXPECT_EQ(counter.Patched(), std::nullopt);
  EXPECT_EQ(counter.Target(), std::nullopt);
  EXPECT_EQ(counter.Result(), 3);  // kept until the next count
}

TEST_F(ByteCounterTest, RoundsOddLengthsToTheEvenNeighbour) {
  struct Case {
    std::size_t length;
    long long bytes;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {3, 2}, {5, 2}, {7, 4}, {2047, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    counter.notM1();
    count(c.length);
    EXPECT_EQ(counter.Result(), c.bytes);
    EXPECT_EQ(counter.Target(), std::optional<double>(static_cast<double>(c.bytes)));
  }
}

TEST_F(ByteCounterTest, ResetStartsEachPluginFromNothing) {
  counter.notM1();
  count(8);
  counter.BytesR();
  counter.notM1();
  count(2);
  counter.notFound();
  counter.BytesR();
  EXPECT_EQ(reports, (std::vector<double>{4, 0}));
  EXPECT_EQ(targetDuringReport, std::optional<double>(1));

  // A report without anything counted reports 0.
  counter.notM1();
  counter.BytesR();
  EXPECT_EQ(reports.back(), 0);
  EXPECT_EQ(targetDuringReport, std::nullopt);
}

}  // namespace
}  // namespace vostrel
