#include "cindra_core/source/log/cindra_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CindraLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cindra_set_log_output([this](const std::string& l) { lines.push_back(l); });
  }
  void TearDown() override {
    cindra_set_log_output(nullptr);
    cindra_set_log_threshold(CINDRA_LOG_TRACE);
  }
  std::vector<std::string> lines;
};

TEST_F(CindraLogTest, ThresholdFiltersByLevel) {
  cindra_set_log_threshold(4);
  cindra_log(2, "dropped");
  cindra_log(4, "kept %d", 4);
  cindra_log(16, "kept too");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "kept 4");
  cindra_set_log_threshold(32);
  cindra_log(16, "nothing");
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(CindraLogTest, PrefixUsesLastPathComponent) {
  cindra_log_at(8, "a/b/c/file.cc", 42, "[skcp] %s", "x");
  cindra_log_at(8, "plain.cc", 7, "y");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "(file.cc:42): [skcp] x");
  EXPECT_EQ(lines[1], "(plain.cc:7): y");
}

TEST_F(CindraLogTest, LongLinesAreWrittenWholeWithoutPrefix) {
  std::string big(3000, 'z');
  cindra_log_at(16, "f.cc", 1, "%s", big.c_str());
  cindra_log(16, "%s!", big.c_str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], big);
  EXPECT_EQ(lines[1], big + "!");
}

}  // namespace
