// Log upload against a local endpoint on 127.0.0.1:8988 (inside the test namespace, so the fixed
// port is free).
#include "cindra_core/source/httppost/CindraHttpPostLog.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "cindra_core/source/dns/cindra_dirs.h"
#include "cindra_core/source/httppost/mrtc_http_post.h"
#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;

// Uploads log files through CindraHttpPostLog and checks either what a server received or what was
// printed. The fixture gives each test program its own documents directory, into which the tests
// write numbered log files. A Python child process takes the upload and reports it as one line of
// JSON, which ReadUpload parses. A test that uses the child must see its "ready" line before it
// posts, and drain has to return before the outcome is examined.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The unsigned char keeps both table indexes within 0 to 15 for bytes of 0x80 and above. For
  // example, 'x' (0x78) becomes "78".
  for (unsigned char c : s) out += {d[c >> 4], d[c & 15]};
  return out;
}

class HttpPostLog : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side out of each other's logs.
    dir_ = std::filesystem::temp_directory_path() / ("mrtc-post-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "mrtclog");
    cindra_set_documents_directory(dir_.string());
    mrtc_http_post_set_host("127.0.0.1");
  }
  void TearDown() override {
    cindra_set_documents_directory("");
    std::filesystem::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // postLog looks for it.
  void Write(int n, const std::string& text) { std::ofstream(dir_ / "mrtclog" / ("webrtc_log_" + std::to_string(n))) << text; }
  std::filesystem::path dir_;
};

testing_support::ChildProcess Server(bool silent) {
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   MRTC_SOURCE_DIR "/tests/interop/cindra_core/httppost/upload_server.py"};
  if (silent) argv.push_back("--silent");
  return testing_support::ChildProcess(argv);
}

// Returns a null value if no line comes within 5 seconds. The callers then fail on isObject() or
// on a part count of 0.
Json::Value ReadUpload(testing_support::ChildProcess& server) {
  auto line = server.ReadLine(5s);
  Json::Value v;
  if (line) Json::Reader().parse(*line, v);
  return v;
}

TEST_F(HttpPostLog, PostsTheGzippedLogFilesInOrderAsAMultipartForm) {
  auto server = Server(false);
  ASSERT_EQ(server.ReadLine(10s).value_or(""), "ready");
  std::string f2 = "log two\n", f1 = "log one\n";
  std::string f0(300000, '\0');
  std::mt19937 rng(1);
  for (auto& c : f0) c = static_cast<char>(rng());  // incompressible: the gzip stream is larger than its input
  Write(2, f2);
  Write(1, f1);
  Write(0, f0);
  // A room name trying to add its own header lines stays inside its value.
  CindraHttpPostLog::postLog("abcdef", "654\r\nX-Injected: 1\"", "1001", "iPhone");
  CindraHttpPostLog::drain();
  Json::Value up = ReadUpload(server);
  ASSERT_TRUE(up.isObject());
  EXPECT_EQ(up["path"].asString(), "/upload");
  EXPECT_EQ(up["ctype"].asString(), "multipart/form-data; boundary=----------------Mrtc");
  const Json::Value& parts = up["parts"];
  ASSERT_EQ(parts.size(), 6u);
  const char* names[] = {"app_id", "device_id", "sdk_type", "zip", "timestamp", "file"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(parts[i]["name"].asString(), names[i]);
  EXPECT_EQ(parts[0]["value"].asString(), "abcdef");
  // CR, LF and the quote each become one underscore, so no line break is left to start a header;
  // "-ios" follows the cleaned name.
  EXPECT_EQ(parts[1]["value"].asString(), "654__X-Injected: 1_-ios");
  EXPECT_EQ(parts[2]["value"].asString(), "rtos");
  EXPECT_EQ(parts[3]["value"].asString(), "true");
  EXPECT_NEAR(std::stoll(parts[4]["value"].asString()), time(nullptr), 5);
  std::string fname = parts[5]["filename"].asString();
  // The name is 13 characters longer than the fixed text that the next check looks for. Of the id
  // "abcdef" it carries "def".
  EXPECT_EQ(fname.size(), 13 + std::string("-654__X-Injected: 1_-iPhone-def-1001").size()) << fname;
  EXPECT_NE(fname.find("-654__X-Injected: 1_-iPhone-def-1001"), std::string::npos) << fname;
  EXPECT_EQ(parts[5]["error"].asString(), "");
  // The highest-numbered file comes first. EXPECT_TRUE keeps a mismatch from printing up to 600032
  // hex digits for each side.
  EXPECT_TRUE(parts[5]["content"].asString() == Hex(f2 + f1 + f0));
}

TEST_F(HttpPostLog, OnlyFileZeroAndATinyLogStillUpload) {
  auto server = Server(false);
  ASSERT_EQ(server.ReadLine(10s).value_or(""), "ready");
  Write(0, "x");
  CindraHttpPostLog::postLog("ab", "654", "1001", "iPhone");
  CindraHttpPostLog::drain();
  Json::Value up = ReadUpload(server);
  ASSERT_EQ(up["parts"].size(), 6u);
  EXPECT_EQ(up["parts"][5]["content"].asString(), Hex("x"));
  // The id "ab" adds nothing to the name, which leaves two dashes in a row before "1001".
  EXPECT_NE(up["parts"][5]["filename"].asString().find("-654-iPhone--1001"), std::string::npos);
}

TEST_F(HttpPostLog, ASilentServerEndsTheUploadAtAboutOneSecond) {
  auto server = Server(true);
  ASSERT_EQ(server.ReadLine(10s).value_or(""), "ready");
  Write(1, "some log\n");
  auto start = std::chrono::steady_clock::now();
  // Capturing starts before the post and ends after drain, so messages printed during the upload
  // are included.
  testing::internal::CaptureStdout();
  CindraHttpPostLog::postLog("abcdef", "654", "1001", "iPhone");
  CindraHttpPostLog::drain();
  std::string out = testing::internal::GetCapturedStdout();
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound shows that drain waits for the upload to give up instead of returning at once.
  EXPECT_GE(elapsed, 950ms);
  EXPECT_LE(elapsed, 1500ms);
  EXPECT_NE(out.find("[mgpost] fail poll "), std::string::npos) << out;
  EXPECT_NE(out.find("[mgpost] http post dealloc~"), std::string::npos);
}

// The first call has valid arguments but finds an empty log directory; the second has an empty
// room name. No server is started, so the printed messages are the evidence.
TEST_F(HttpPostLog, NoLogFilesSendsNothing) {
  testing::internal::CaptureStdout();
  CindraHttpPostLog::postLog("abcdef", "654", "1001", "iPhone");
  CindraHttpPostLog::postLog("abcdef", "", "1001", "iPhone");
  CindraHttpPostLog::drain();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[mgpost] read log fail"), std::string::npos) << out;
  EXPECT_NE(out.find("[mgpost] mrtc_http_post_req param err"), std::string::npos) << out;
}

}  // namespace
