/*
 * Checks how command lines turn into DemoOptions: which are refused, which signalling URL results,
 * and which fields the switches set.
 */
#include "app/DemoOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// args is a copy, so the program name can go in front as argv[0] and the cases list options only.
std::optional<DemoOptions> Parse(std::vector<const char*> args, std::string* error) {
  args.insert(args.begin(), "mirel_demo");
  return DemoOptions::parse(static_cast<int>(args.size()), args.data(), error);
}

TEST(DemoOptions, CommandLineTable) {
  // The port may come inside --server or from --port, and an IPv6 host keeps its brackets in the
  // URL. Refused rows include port 0, port 70000 (above 65535), a user that isn't all digits and
  // an option without its value.
  struct Case {
    std::vector<const char*> args;
    bool ok;
    std::string url;
  } cases[] = {
      {{}, true, "ws://127.0.0.1:8188/janus"},
      {{"--server", "127.0.0.2:9000"}, true, "ws://127.0.0.2:9000/janus"},
      {{"--server", "[::1]:9001"}, true, "ws://[::1]:9001/janus"},
      {{"--server", "127.0.0.1", "--port", "7000"}, true, "ws://127.0.0.1:7000/janus"},
      {{"--server", "127.0.0.1:0"}, false, ""},
      {{"--server", "h/x"}, false, ""},
      {{"--port", "70000"}, false, ""},
      {{"--user", "12ab"}, false, ""},
      {{"--seconds"}, false, ""},
      {{"--bogus"}, false, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto o = Parse(c.args, &error);
    EXPECT_EQ(o.has_value(), c.ok) << error;
    // Refused rows have no URL to compare, and an unexpected refusal must not dereference the
    // empty optional.
    if (o && c.ok) EXPECT_EQ(o->config.signalUrl(), c.url);
  }
}

TEST(DemoOptions, RoomUserAndHeadlessRun) {
  std::string error;
  auto o = Parse({"--headless", "--seconds", "3", "--room", "r", "--user", "42", "--watch", "--report"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->config.reportRemoteVideo);
  EXPECT_FALSE(Parse({"--headless"}, &error)->config.reportRemoteVideo);
  EXPECT_TRUE(o->app.headless);
  EXPECT_EQ(o->app.seconds, 3);
  EXPECT_EQ(o->room, "r");
  EXPECT_EQ(o->user, "42");
  EXPECT_TRUE(o->watch);
}

TEST(DemoOptions, LogUploadEndpoint) {
  std::string error;
  auto o = Parse({"--log-upload", "http://127.0.0.1:9001"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->config.logUploadUrl, "http://127.0.0.1:9001");
  EXPECT_TRUE(Parse({}, &error)->config.logUploadUrl.empty());
  EXPECT_FALSE(Parse({"--log-upload", "ftp://x"}, &error));
  EXPECT_FALSE(Parse({"--log-upload"}, &error));
}

}  // namespace
