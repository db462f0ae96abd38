/*
 * Checks how RtcRemoteSdpAdjustProcessRemoteJsep rewrites a remote answer according to the audio
 * and video options. The tests wrap an SDP text in a JSON object with jsep, run the function and
 * compare the returned object or its Opus fmtp line. The result is a changed copy, equal to the
 * input where the options or the text give nothing to change.
 */
#include "sdk/MirelRtcRoom/model/RtcRemoteSdpAdjust.h"

#include <gtest/gtest.h>

namespace {

const char kSdp[] =
    "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n"
    "a=fmtp:111 minptime=10;useinbandfec=1\r\nm=video 9 UDP/TLS/RTP/SAVPF 96 97\r\n"
    "a=fmtp:96 packetization-mode=1;profile-level-id=42e01f\r\n"
    "a=fmtp:97 packetization-mode=1;profile-level-id=42001f\r\n";

Json::Value jsep(const std::string& sdp) {
  Json::Value j;
  j["type"] = "answer";
  j["sdp"] = sdp;
  return j;
}

// Returns the fmtp line of payload 111 without its line ending. The line has to be there:
// otherwise substr gets npos as its start and throws.
std::string fmtpOf(const Json::Value& j) {
  std::string sdp = j["sdp"].asString();
  size_t at = sdp.find("a=fmtp:111 ");
  return sdp.substr(at, sdp.find("\r\n", at) - at);
}

}  // namespace

TEST(RtcRemoteSdpAdjust, OpusParametersByConfiguration) {
  // Bitrate is given in thousands, so 32 becomes 32000, and -1 sets none; channels 1 asks for
  // stereo=1 and mode 0 for cbr=1. Missing parameters are appended in that order, while those
  // already present are rewritten where they stand, whatever their letter case.
  struct Case {
    int64_t bitrate, channels, mode;
    const char* line;
    const char* fmtp;
  } cases[] = {
      {-1, 0, 1, "a=fmtp:111 minptime=10;useinbandfec=1", "a=fmtp:111 minptime=10;useinbandfec=1"},
      {32, 0, 1, "a=fmtp:111 minptime=10;useinbandfec=1", "a=fmtp:111 minptime=10;useinbandfec=1;maxaveragebitrate=32000"},
      {-1, 0, 0, "a=fmtp:111 minptime=10;useinbandfec=1", "a=fmtp:111 minptime=10;useinbandfec=1;cbr=1"},
      {64, 1, 0, "a=fmtp:111 minptime=10;useinbandfec=1",
       "a=fmtp:111 minptime=10;useinbandfec=1;maxaveragebitrate=64000;stereo=1;cbr=1"},
      // A first parameter that is not name=digits: left alone.
      {32, 1, 0, "a=fmtp:111 usedtx=yes;minptime=10", "a=fmtp:111 usedtx=yes;minptime=10"},
      // The server's values are replaced by the configured ones, never doubled.
      {32, 1, 0, "a=fmtp:111 minptime=10;stereo=0;maxaveragebitrate=20000",
       "a=fmtp:111 minptime=10;stereo=1;maxaveragebitrate=32000;cbr=1"},
      {-1, 1, 1, "a=fmtp:111 minptime=10; Stereo=0", "a=fmtp:111 minptime=10; stereo=1"},
      {48, 0, 0, "a=fmtp:111 maxaveragebitrate=510000;cbr=0;useinbandfec=1",
       "a=fmtp:111 maxaveragebitrate=48000;cbr=1;useinbandfec=1"},
  };
  for (const auto& c : cases) {
    std::string sdp = kSdp;
    // 37 is the length of the searched text, so exactly this line is swapped and its line ending
    // stays.
    sdp.replace(sdp.find("a=fmtp:111 minptime=10;useinbandfec=1"), 37, c.line);
    RtcRemoteSdpAdjustOptions o;
    o.audioBitrate = c.bitrate;
    o.audioChannelTransport = c.channels;
    o.audioBitrateMode = c.mode;
    EXPECT_EQ(fmtpOf(RtcRemoteSdpAdjustProcessRemoteJsep(jsep(sdp), o)), c.fmtp) << c.line;
  }
}

TEST(RtcRemoteSdpAdjust, HighProfileIsExactTextAndTheArgumentStays) {
  RtcRemoteSdpAdjustOptions o;
  o.isEnableHighProfile = true;
  Json::Value in = jsep(kSdp);
  Json::Value out = RtcRemoteSdpAdjustProcessRemoteJsep(in, o);
  EXPECT_EQ(in["sdp"].asString(), kSdp);
  std::string sdp = out["sdp"].asString();
  EXPECT_NE(sdp.find("profile-level-id=640c1f"), std::string::npos);
  EXPECT_EQ(sdp.find("42e01f"), std::string::npos);
  EXPECT_NE(sdp.find("profile-level-id=42001f"), std::string::npos);
  EXPECT_EQ(out["type"].asString(), "answer");
  o.isEnableHighProfile = false;
  // With the flag off the options are back at their defaults, and those change nothing either.
  EXPECT_EQ(RtcRemoteSdpAdjustProcessRemoteJsep(in, o), in);
}

TEST(RtcRemoteSdpAdjust, WithoutOpusOnlyTheProfileChanges) {
  RtcRemoteSdpAdjustOptions o;
  o.audioBitrate = 32;
  // A bitrate is set, but no payload maps to Opus, so even the fmtp line of PCMU stays as it is.
  Json::Value in = jsep("v=0\r\nm=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=fmtp:0 x=1\r\n");
  EXPECT_EQ(RtcRemoteSdpAdjustProcessRemoteJsep(in, o), in);
  EXPECT_EQ(RtcRemoteSdpAdjustProcessRemoteJsep(Json::Value("x"), o), Json::Value("x"));
  Json::Value noSdp;
  noSdp["type"] = "answer";
  EXPECT_EQ(RtcRemoteSdpAdjustProcessRemoteJsep(noSdp, o), noSdp);
}

TEST(RtcRemoteSdpAdjust, LongLinesAreHandled) {
  RtcRemoteSdpAdjustOptions o;
  o.audioBitrate = 32;
  // This parameter has no equals sign. It has to be kept, with the bitrate placed behind it, since
  // minptime=10 in front still makes the line eligible.
  std::string tail(1 << 20, 'x');
  Json::Value out = RtcRemoteSdpAdjustProcessRemoteJsep(
      jsep("a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;" + tail + "\r\n"), o);
  EXPECT_NE(out["sdp"].asString().find(tail + ";maxaveragebitrate=32000"), std::string::npos);
}
