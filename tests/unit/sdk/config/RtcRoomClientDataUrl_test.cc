/*
 * Checks the signalling URL that a client record builds: its endpoint, its query, what is logged
 * about it and what happens when the configured address is invalid. The main test crosses modes,
 * inputs and flags, reads each URL back through CurlParse and compares the query as an ordered
 * list, so a missing escape, a moved parameter or an extra one fails. Other tests pin the exact
 * encoded text, the masking of the token in captured log lines, the reduction to scheme, host and
 * port, and the server address taken from an SDP.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "unit/sdk/config/RtcStateLogCapture.h"

namespace {

// An independent reading of a URL with libcurl: its parts, and the query split into keys and
// percent-decoded values in order.
struct ParsedUrl {
  std::string scheme, host, port, path;
  std::vector<std::pair<std::string, std::string>> query;
};

// The length comes back through n, so a decoded zero byte would not cut the result short. libcurl
// leaves '+' as it is, so a space encoded as '+' would not compare equal. The buffer belongs to
// libcurl and must be released with curl_free.
std::string Unescape(const std::string& s) {
  int n = 0;
  char* out = curl_easy_unescape(nullptr, s.c_str(), static_cast<int>(s.size()), &n);
  std::string r(out, static_cast<size_t>(n));
  curl_free(out);
  return r;
}

std::optional<ParsedUrl> CurlParse(const std::string& text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  // quic and udp are not schemes libcurl supports; without this flag their URLs would be rejected.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto get = [&](CURLUPart part) {
    char* v = nullptr;
    std::string r;
    // A part the URL lacks gives an error code and ends up as an empty string, which is why kModes
    // writes "" for a URL without a port.
    if (curl_url_get(u.get(), part, &v, 0) == CURLUE_OK && v) r = v;
    curl_free(v);
    return r;
  };
  ParsedUrl p{
      get(CURLUPART_SCHEME), get(CURLUPART_HOST), get(CURLUPART_PORT), get(CURLUPART_PATH), {}};
  // Taken still encoded, so an escaped & or = inside a value is not mistaken for a separator.
  // Values are decoded one by one after the split.
  std::string q = get(CURLUPART_QUERY);
  size_t start = 0;
  while (start <= q.size() && !q.empty()) {
    size_t amp = q.find('&', start);
    std::string item = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = item.find('=');
    // Only the first '=' splits. Without one, eq is npos, so the whole item becomes the key and
    // the value is empty.
    p.query.emplace_back(item.substr(0, eq),
                         eq == std::string::npos ? std::string() : Unescape(item.substr(eq + 1)));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return p;
}

struct Inputs {
  const char* appId;
  const char* room;
  int64_t uid;
  const char* token;
};

// These values collide with query syntax. The token %41&token=evil must come back as that very
// text, not as A followed by a second token. The uid 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so a detour through floating point would change it. The last row shows that empty
// values still keep their keys.
const Inputs kInputs[] = {
    {"app", "plain", 1, "tok"},
    {"app id", "a b&c", 42, "p+q/r=s"},
    {"a&b=c", "x=y+z/%25%", -7, "%41&token=evil"},
    {"app", "房间 ü", 9007199254740993LL, "tok en\ttab"},
    {"", "", 0, ""},
};

struct Mode {
  int64_t mode;
  const char* configuredUrl;
  const char* scheme;
  const char* port;
  const char* path;
};

// Mode 0 uses the configured URL with its path. Modes 1 and 2 use it when its scheme is already
// quic or udp; a wss URL gives way to the endpoint on port 8201 or 8202. libcurl reports "/" for a
// URL without a path.
const Mode kModes[] = {
    {0, "wss://sig.example/janus", "wss", "", "/janus"},
    {0, "wss://sig.example:8989/janus", "wss", "8989", "/janus"},
    {1, "wss://sig.example/janus", "quic", "8201", "/"},
    {1, "quic://own.example:7000", "quic", "7000", "/"},
    {2, "wss://sig.example/janus", "udp", "8202", "/"},
    {2, "udp://own.example:7100", "udp", "7100", "/"},
};

TEST(RtcRoomClientDataUrl, EveryModeAndFlagCombinationParsesBackToTheInputs) {
  for (const Mode& m : kModes) {
    for (const Inputs& in : kInputs) {
      for (int flags = 0; flags < 8; ++flags) {
        // Three bits cover eight combinations; flags 5, for example, is compulsive and multi
        // without pruned.
        const bool compulsive = flags & 1, pruned = flags & 2, multi = flags & 4;
        auto data = RtcRoomClientData::initSDKWithAppID(in.appId, std::string(in.token));
        data->setSignalUrl(m.configuredUrl);
        data->signalChannelMode = m.mode;
        data->enablePruneSignal = pruned;
        data->isEnableMultiStream = multi;
        data->updateUserId(in.uid, "nick", in.room);
        std::optional<RtcServerUrl> url = data->buildServerUrl(compulsive);
        SCOPED_TRACE(std::string(m.configuredUrl) + " mode " + std::to_string(m.mode) + " room " +
                     in.room + " flags " + std::to_string(flags));
        ASSERT_TRUE(url);
        auto parsed = CurlParse(url->absoluteString);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->scheme, m.scheme);
        EXPECT_EQ(parsed->port, m.port);
        EXPECT_EQ(parsed->path, m.path);
        EXPECT_EQ(url->scheme, m.scheme);

        // enable_multistream is written even when false, whereas the parameters appended below are
        // left out when they do not apply.
        std::vector<std::pair<std::string, std::string>> expected = {
            {"appid", in.appId},
            {"roomname", in.room},
            {"uid", std::to_string(in.uid)},
            {"token", in.token},
            {"enable_multistream", multi ? "true" : "false"}};
        if (compulsive) expected.emplace_back("compulsive", "true");
        if (pruned) expected.emplace_back("enablePruneSignal", "true");
        // Needs both conditions: pruning in modes 0 and 1 goes without it.
        if (pruned && m.mode == 2) expected.emplace_back("shortlived", "true");
        EXPECT_EQ(parsed->query, expected);
      }
    }
  }
}

TEST(RtcRoomClientDataUrl, PercentEncodesComponentsAsRfc3986Unreserved) {
  auto data = RtcRoomClientData::initSDKWithAppID("a-b_c.d~e", std::string("p+q/r=s"));
  data->setSignalUrl("wss://sig.example/janus");
  data->updateUserId(42, "n", "a b&c");
  auto url = data->buildServerUrl(false);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString,
            "wss://sig.example/janus?appid=a-b_c.d~e&roomname=a%20b%26c&uid=42&token=p%2Bq%2Fr%3Ds"
            "&enable_multistream=true");
  // This letter is two bytes in UTF-8, C3 and A9, and each is escaped on its own. The closing &
  // shows that nothing else follows in the value.
  data->updateUserId(1, "n", "é");
  EXPECT_NE(data->buildServerUrl(false)->absoluteString.find("roomname=%C3%A9&"),
            std::string::npos);
}

TEST(RtcRoomClientDataUrl, DefaultEndpointReplacesTheRecordsUrlInQuicAndUdpModes) {
  auto data = RtcRoomClientData::initSDKWithAppID("app", std::string("t"));
  data->setSignalUrl("wss://sig.example/janus");
  data->signalChannelMode = 1;
  // Called for its side effect: the default endpoint is written back into the record. The udp step
  // below therefore starts from the quic URL and must replace that as well.
  data->buildServerUrl(false);
  EXPECT_EQ(data->signalUrl(), RtcRoomClientData::defaultQuicSignalUrl());
  data->signalChannelMode = 2;
  data->buildServerUrl(false);
  EXPECT_EQ(data->signalUrl(), RtcRoomClientData::defaultUdpSignalUrl());
}

TEST(RtcRoomClientDataUrl, LoggedUrlNeverCarriesTheToken) {
  const char* tokens[] = {"s3cr3t-t0ken-value", "p+q/r=s==", "tok en&x", "密钥-secret"};
  for (const char* token : tokens) {
    RtcStateLogCapture log;
    auto data = RtcRoomClientData::initSDKWithAppID("app", std::string(token));
    data->setSignalUrl("wss://sig.example/janus");
    data->updateUserId(5, "n", "room");
    auto url = data->buildServerUrl(true);
    ASSERT_TRUE(url);
    auto parsed = CurlParse(url->absoluteString);
    ASSERT_TRUE(parsed);
    // Cuts out the token in its encoded form: 6 is the length of "token=", and the value ends
    // where the next parameter starts. An & inside the token is escaped, so it cannot end the
    // value early.
    const std::string encoded = url->absoluteString.substr(
        url->absoluteString.find("token=") + 6,
        url->absoluteString.find("&enable_multistream") - url->absoluteString.find("token=") - 6);
    EXPECT_TRUE(
        log.contains("signal server url: wss://sig.example/janus?appid=app&roomname=room"
                     "&uid=5&token=******&enable_multistream=true&compulsive=true"))
        << log.joined();
    // Each captured line is searched, not just the URL line, and for both forms: p+q/r=s== reads
    // p%2Bq%2Fr%3Ds%3D%3D once encoded.
    for (const std::string& line : log.lines()) {
      EXPECT_EQ(line.find(token), std::string::npos) << line;
      EXPECT_EQ(line.find(encoded), std::string::npos) << line;
    }
  }
}

TEST(RtcRoomClientDataUrl, InvalidUrlGivesNothingAndLogsTheInitError) {
  const char* bad[] = {"wss://sig example/janus", "", "not a url", "wss://h\x01/janus"};
  for (const char* text : bad) {
    RtcStateLogCapture log;
    auto data = RtcRoomClientData::initSDKWithAppID("app", std::string("secret-token"));
    data->setSignalUrl(text);
    EXPECT_FALSE(data->buildServerUrl(false)) << text;
    EXPECT_TRUE(log.contains("signal server init error")) << text;
    EXPECT_FALSE(log.contains("secret-token"));
    EXPECT_FALSE(data->serverUrlToUri()) << text;
  }
}

TEST(RtcRoomClientDataUrl, ServerUrlToUriKeepsSchemeHostAndPort) {
  // Path and query are dropped, no port is added where none was written, and an IPv6 host keeps
  // its brackets.
  struct Case {
    const char* url;
    const char* uri;
  } cases[] = {{"wss://sig.example/janus", "wss://sig.example"},
               {"udp://10.0.0.2:8202", "udp://10.0.0.2:8202"},
               {"quic://h.example:8201/x?y=1", "quic://h.example:8201"},
               {"wss://[::1]:9/janus", "wss://[::1]:9"}};
  for (const Case& c : cases) {
    auto data = RtcRoomClientData::initSDKWithAppID("app", std::nullopt);
    data->setSignalUrl(c.url);
    EXPECT_EQ(data->serverUrlToUri(), std::optional<std::string>(c.uri)) << c.url;
  }
}

TEST(RtcRoomClientDataUrl, ParseMediaServerIpTakesTheFirstThreePartConnectionLine) {
  struct Case {
    const char* sdp;
    std::optional<std::string> ip;
  } cases[] = {
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 9 RTP/AVP 0\r\n", "10.0.0.1"},
      {"v=0\r\nc=IN IP4 1.1.1.1 extra\r\nC=IN IP6 ::1\r\n", "::1"},
      {"v=0\r\nm=audio 9 RTP/AVP 0\r\n", std::nullopt},
      {"c=IN\r\n", std::nullopt},
      {"a=c=IN IP4 2.2.2.2\r\nc=IN IP4 3.3.3.3", "3.3.3.3"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    Json::Value dict;
    dict["sdp"] = c.sdp;
    EXPECT_EQ(RtcRoomClientData::parseMediaServerIp(dict), c.ip) << c.sdp;
  }
  EXPECT_FALSE(RtcRoomClientData::parseMediaServerIp(Json::Value()));
  Json::Value notText;
  notText["sdp"] = 5;
  EXPECT_FALSE(RtcRoomClientData::parseMediaServerIp(notText));
}

}  // namespace
