#include "cindra_core/source/datachannel_handler/inflate_base64_message.h"

#include <gtest/gtest.h>

#include "tests/unit/cindra_core/datachannel/datachannel_test_util.h"

namespace {

TEST(InflateBase64Message, PythonMadeBodies) {
  Json::Value f = dc_test::CompressedFixtures();
  std::string out;
  EXPECT_EQ(inflate_base64_message(f["talking"].asString(), out), 0);
  EXPECT_EQ(out.rfind("{\"event\": \"talking\"", 0), 0u) << out;
  // Far more than twice (and eight times) the decoded length.
  EXPECT_EQ(inflate_base64_message(f["publishers_2000"].asString(), out), 0);
  EXPECT_EQ(out.size(), 169819u);
  EXPECT_EQ(inflate_base64_message(f["publishers_utf8"].asString(), out), 0);
  EXPECT_NE(out.find("Zoë 東京"), std::string::npos);
  // Not UTF-8: success with an empty text.
  EXPECT_EQ(inflate_base64_message(f["not_utf8"].asString(), out), 0);
  EXPECT_EQ(out, "");
}

TEST(InflateBase64Message, Refusals) {
  Json::Value f = dc_test::CompressedFixtures();
  const std::string talking = f["talking"].asString();
  struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"empty", ""},
      {"truncated stream", f["truncated"].asString()},
      {"zlib bomb", f["bomb_16MiB"].asString()},
      {"line break", talking.substr(0, 8) + "\n" + talking.substr(8)},
      {"bad alphabet", "eJz-AAA="},
      {"bad length", talking.substr(1)},
      {"padding inside", "eJ==eJzz"},
      {"not zlib", "aGVsbG8gd29ybGQ="},
      {"decodes to nothing", "===="},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(inflate_base64_message(c.input, out), -1) << c.name;
    EXPECT_EQ(out, "") << c.name;
  }
}

}  // namespace
