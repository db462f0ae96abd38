// The log uploader's configuration and the files it collects.
#include "cindra_core/source/httppost/mrtc_http_post.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "cindra_core/source/dns/cindra_dirs.h"

namespace {

// A null base means the address is refused: another scheme, a path, a query, no scheme, or nothing
// at all. Port 8988 is added only when none is written, and a lone trailing slash is dropped.
TEST(MrtcHttpPost, EndpointIsAnHttpAddressWithTheFixedPortByDefault) {
  struct Case {
    const char* url;
    std::optional<std::string> base;
  } cases[] = {
      {"http://127.0.0.1", "http://127.0.0.1:8988"},
      {"http://127.0.0.1:9001", "http://127.0.0.1:9001"},
      {"http://logs.example.net:80/", "http://logs.example.net:80"},
      {"http://[::1]:9002", "http://[::1]:9002"},
      {"https://127.0.0.1:9001", std::nullopt},
      {"http://127.0.0.1:9001/other", std::nullopt},
      {"http://127.0.0.1:9001/?a=1", std::nullopt},
      {"127.0.0.1:9001", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mrtc_http_post_endpoint(c.url), c.base) << c.url;
  ASSERT_TRUE(mrtc_http_post_set_endpoint("http://127.0.0.1:9003"));
  EXPECT_EQ(mrtc_http_post_url(), "http://127.0.0.1:9003/upload");
  // A refused address leaves the earlier one in force, so the URL still shows 9003. Setting only
  // the host afterwards brings back port 8988.
  EXPECT_FALSE(mrtc_http_post_set_endpoint("ftp://x"));
  EXPECT_EQ(mrtc_http_post_url(), "http://127.0.0.1:9003/upload");
  mrtc_http_post_set_host("127.0.0.1");
  EXPECT_EQ(mrtc_http_post_url(), "http://127.0.0.1:8988/upload");
}

// What the engine's file logger of a call writes, oldest first: the call's start, then the rotating
// files from _2 to _0.
TEST(MrtcHttpPost, CollectsTheCallLoggersFilesOldestFirst) {
  auto dir = std::filesystem::temp_directory_path() / ("mrtc-collect-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "mrtclog");
  cindra_set_documents_directory(dir.string());
  // Written out of order, so creation order cannot give the expected text. There is no _2 file, so
  // a gap in the rotation must be tolerated.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"webrtc_log_call_0", "newest\n"}, {"webrtc_log_call_first", "start\n"}, {"webrtc_log_call_1", "middle\n"}}) {
    std::ofstream(dir / "mrtclog" / name) << text;
  }
  auto gzip = collect_log();
  // Reset before the assertions, because a failing ASSERT leaves the test at once and would skip
  // the clean-up.
  cindra_set_documents_directory("");
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(gzip.empty());
  std::string out(256, '\0');
  z_stream zs{};
  // 31 is the largest window, 15 bits, plus 16, which makes zlib accept only a gzip wrapper.
  ASSERT_EQ(inflateInit2(&zs, 31), Z_OK);
  zs.next_in = gzip.data();
  zs.avail_in = static_cast<uInt>(gzip.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // Z_STREAM_END in one call shows the gzip stream is complete. The three lines make 20 bytes, so
  // 236 of the 256 stay free and out shrinks to 20.
  ASSERT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - zs.avail_out);
  inflateEnd(&zs);
  EXPECT_EQ(out, "start\nmiddle\nnewest\n");
}

}  // namespace
