#include "engine/pc/minisdp/minisdp_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pc/minisdp/minisdp_format.h"

namespace webrtc {
namespace {

const std::string kHead = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";

std::vector<uint8_t> Encode(const QlvOfferInfo& info, size_t capacity = MINISDP_MAX_SIZE,
                            int32_t* result = nullptr) {
  std::vector<uint8_t> out(capacity);
  int32_t n = EncodeMiniSdp(info, out.data(), out.size());
  if (result)
    *result = n;
  out.resize(n > 0 ? n : 0);
  return out;
}

// Golden bytes written from the format's tables (big-endian numbers, little-endian codec words,
// trailer word and check word).
TEST(MiniSdpEncoderTest, GoldenAudioMessage) {
  QlvOfferInfo info;
  info.sdp = kHead +
             "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
             "c=IN IP4 0.0.0.0\r\n"
             "a=candidate:1 1 udp 2122260223 10.0.0.1 5000 typ host\r\n"
             "a=ice-ufrag:uf\r\na=ice-pwd:pw\r\n"
             "a=fingerprint:sha-256 AA:BB\r\n"
             "a=setup:actpass\r\na=mid:0\r\na=recvonly\r\n"
             "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
             "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
             "a=rtpmap:111 opus/48000/2\r\n"
             "a=rtcp-fb:111 transport-cc\r\n"
             "a=rtpmap:110 telephone-event/48000\r\n"
             "a=ssrc:16909060 cname:x\r\n";
  info.stream_url = "webrtc://a/b";
  info.header_value = 0x1234;
  info.transaction_id = 0xABCD;
  info.use_check_word = 1;
  const std::vector<uint8_t> expected = {
      // Header: magic, version, header value, flags (SAVPF, candidate; session id "1"), port 5000,
      // 10.0.0.1 and 12 zero bytes, transaction id, flags2 (recvonly, audio, header flag clear).
      0xFF, 0x53, 0x44, 0x50, 0x00, 0x12, 0x34, 0x60, 0x13, 0x88, 0x0A, 0x00, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x15,
      // Section: SSRC, no FEC-FR, kind 0 with one codec (telephone-event is not carried);
      // opus word 0x8020DE03 (48000 = index 3, opus = 0, pt 111, transport-cc, 2 channels);
      // one extmap: id 3, URI index 2.
      0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0xDE, 0x20, 0x80, 0x01, 0x03,
      0x02,
      // Strings: "uf", "pw", path "a/b" (4-byte length), fingerprint, empty composite.
      0x00, 0x02, 0x75, 0x66, 0x00, 0x02, 0x70, 0x77, 0x00, 0x00, 0x00, 0x03, 0x61, 0x2F, 0x62,
      0x00, 0x0D, 0x73, 0x68, 0x61, 0x2D, 0x32, 0x35, 0x36, 0x20, 0x41, 0x41, 0x3A, 0x42, 0x42,
      0x00, 0x00,
      // Trailer: no more ports, tag 0, flags 0, word 0x2104 (LE), check word (LE).
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x21, 0xA0, 0x6E, 0xBC,
      0x5C};
  EXPECT_EQ(Encode(info), expected);
  EXPECT_EQ(XorFold32(expected.data(), expected.size() - 4), 0x5CBC6EA0u);
}

const std::string kVideoSdp =
    "v=0\r\no=- 12 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "m=video 9 RTP/AVPF 96 97\r\n"
    "a=candidate:1 1 udp 1 10.0.0.1 1001 typ host\r\n"
    "a=candidate:1 1 udp 1 10.0.0.1 1002 typ host\r\n"
    "a=candidate:1 1 udp 1 10.0.0.1 1003 typ host\r\n"
    "a=candidate:1 1 udp 1 10.0.0.1 1004 typ host\r\n"
    "a=candidate:1 1 udp 1 10.0.0.1 1005 typ host\r\n"
    "a=candidate:1 1 udp 1 10.0.0.1 1006 typ host\r\n"
    "a=candidate:1 1 tcp 1 10.0.0.2 9 typ host\r\n"
    "a=candidate:1 1 tcp 1 10.0.0.2 9 typ host\r\n"
    "a=candidate:1 1 tcp 1 10.0.0.2 513 typ host\r\n"
    "a=candidate:1 1 tcp 1 10.0.0.2 258 typ host\r\n"
    "a=mid:0\r\na=sendrecv\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=rtcp-fb:96 nack\r\n"
    "a=fmtp:96 sprop-parameter-sets=Z0IAHpWoKA9puAgICBA=,aM48gA==;Width=640;Height=480;"
    "bframe-enabled=1\r\n"
    "a=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
    "a=rtpmap:98 rtx/90000\r\n"
    "a=rtpmap:100 red/90000\r\n"
    "a=ssrc-group:FID 100 101\r\na=ssrc:100 cname:x\r\na=ssrc:101 cname:x\r\n";

TEST(MiniSdpEncoderTest, GoldenVideoMessageWithExtensionBlock) {
  QlvOfferInfo info;
  info.sdp = kVideoSdp;
  info.optional_flag = 0;
  info.ext_string = "tag";
  info.ext_number = 5;
  const std::vector<uint8_t> expected = {
      // Header: flags 0x21 (candidate; session id "12" is not "1"), port 1001 on 10.0.0.1,
      // flags2 0x29 (sendrecv, video, header flag clear).
      0xFF, 0x53, 0x44, 0x50, 0x00, 0x00, 0x00, 0x21, 0x03, 0xE9, 0x0A, 0x00, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29,
      // Section: SSRC 100, kind 1 with 2 codecs: H264 pt 96 (90000 = 15, nack, B-frames) and its
      // rtx pt 97; rtx 98 without apt and red are not carried; no extmaps.
      0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x09, 0x3F, 0xC0, 0x88, 0x00, 0x7F, 0xC2,
      0x00, 0x00, 0x00,
      // Empty strings block.
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // Trailer: ports 1002-1005, tag 0, flags 3 (extension block, 4 more bytes), word, no check.
      0x03, 0xEA, 0x03, 0xEB, 0x03, 0xEC, 0x03, 0xED, 0x00, 0x03, 0x04, 0x21, 0x00, 0x00, 0x00,
      0x00,
      // The 4 more bytes: optional flag 0.
      0x00, 0x00, 0x00, 0x00,
      // Extension block: 6 entries, empty byte list.
      0x06, 0x00,
      // RTX: kind 1, SSRC 101, one pair 97 -> 96.
      0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x65, 0x01, 0x61, 0x60,
      // TCP on 10.0.0.2: ports 513, 258, 9 (ordered by low byte, then high byte), 9 once.
      0x0E, 0x01, 0x03, 0x00, 0x0A, 0x00, 0x00, 0x02, 0x02, 0x01, 0x01, 0x02, 0x00, 0x09,
      // UDP on 10.0.0.1: the sixth port, 1006.
      0x0A, 0x06, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x03, 0xEE,
      // H.264 parameter sets: code 0, SPS, PPS.
      0x21, 0x04, 0x00, 0x14, 0x5A, 0x30, 0x49, 0x41, 0x48, 0x70, 0x57, 0x6F, 0x4B, 0x41, 0x39,
      0x70, 0x75, 0x41, 0x67, 0x49, 0x43, 0x42, 0x41, 0x3D, 0x08, 0x61, 0x4D, 0x34, 0x38, 0x67,
      0x41, 0x3D, 0x3D,
      // Frame size 640 x 480.
      0x0A, 0x05, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0,
      // Extension string "tag" and number 5.
      0x0A, 0x07, 0x03, 0x74, 0x61, 0x67, 0x00, 0x00, 0x00, 0x05};
  EXPECT_EQ(Encode(info), expected);
}

TEST(MiniSdpEncoderTest, ShortForm) {
  QlvOfferInfo info;
  info.type = 2;
  info.sdp = "not sdp at all";
  info.stream_url = "webrtc://abc";
  info.header_value = 0x0102;
  info.composite = "not sent";
  info.optional_flag = 1;
  info.ext_string = "x";
  std::vector<uint8_t> out = Encode(info);
  ASSERT_EQ(out.size(), 60u);
  EXPECT_EQ(out[5], 0x01);
  EXPECT_EQ(out[6], 0x02);
  EXPECT_EQ(out[7], 0x03);
  EXPECT_EQ(out[28], 0x01);
  const std::vector<uint8_t> strings(out.begin() + 29, out.begin() + 44);
  EXPECT_EQ(strings, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0}));
  EXPECT_EQ(out[44 + 9], 0x00);  // Trailer flags: nothing follows.
}

TEST(MiniSdpEncoderTest, HeaderFlagsAndOrder) {
  struct Case {
    std::string sdp;
    uint8_t flags_mask, flags, flags2;
  } cases[] = {
      // Mids "0" (audio) and "1" (video): both section bits, kind-mid bit clear, sendrecv.
      {kHead + "m=audio 9 RTP/AVPF 0\r\na=mid:0\r\na=sendrecv\r\nm=video 9 RTP/AVPF 0\r\na=mid:1\r\n",
       0x05, 0x00, 0x2D},
      // Kind-word mids set bit 2; a session id other than "1" sets bit 0.
      {"o=- 12 1 IN IP4 1.1.1.1\r\nm=audio 9 RTP/AVPF 0\r\na=mid:audio\r\nm=video 9 RTP/AVPF 0\r\n"
       "a=mid:video\r\na=setup:passive\r\n",
       0x1D, 0x15, 0x0D},
      // IPv6 session; the data section (no direction) keeps the video section's recvonly.
      {"o=- 1 1 IN IP6 ::1\r\nm=video 9 UDP/TLS/RTP/SAVPF 0\r\na=mid:0\r\na=recvonly\r\n"
       "a=setup:active\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:1\r\n",
       0xC8, 0xC8, 0x1B},
  };
  for (const auto& c : cases) {
    QlvOfferInfo info;
    info.sdp = c.sdp;
    std::vector<uint8_t> out = Encode(info);
    ASSERT_GE(out.size(), 29u) << c.sdp;
    EXPECT_EQ(out[7] & c.flags_mask, c.flags) << c.sdp;
    EXPECT_EQ(out[28], c.flags2) << c.sdp;
  }
  QlvOfferInfo info;
  info.sdp = cases[0].sdp;
  std::vector<uint8_t> out = Encode(info);
  EXPECT_EQ(out[29 + 8] & 3, 0);  // Audio ("0") first.
}

TEST(MiniSdpEncoderTest, Failures) {
  QlvOfferInfo info;
  info.sdp = kVideoSdp;
  info.stream_url = "webrtc://" + std::string(1192, 'x');  // 1201 characters.
  int32_t r = 0;
  Encode(info, MINISDP_MAX_SIZE, &r);
  EXPECT_EQ(r, kMiniSdpUrlTooLong);

  info.stream_url = "webrtc://" + std::string(1191, 'x');
  info.composite = std::string(100, 'c');
  std::vector<uint8_t> large(4000);
  EXPECT_EQ(EncodeMiniSdp(info, large.data(), large.size()), kMiniSdpNoSpace);  // Over 1400 bytes.

  info.stream_url.clear();
  info.composite.clear();
  info.sdp = "m=bogus\r\n";
  Encode(info, MINISDP_MAX_SIZE, &r);
  EXPECT_EQ(r, kMiniSdpMalformed);

  info.sdp = kVideoSdp;
  int32_t full = 0;
  Encode(info, MINISDP_MAX_SIZE, &full);
  ASSERT_GT(full, 0);
  std::vector<uint8_t> small(full - 1, 0xEE);
  EXPECT_EQ(EncodeMiniSdp(info, small.data(), small.size()), kMiniSdpNoSpace);
  EXPECT_EQ(small, std::vector<uint8_t>(full - 1, 0xEE));  // Nothing written.

  info.stun_message_type = 1;
  uint8_t tiny[23];
  EXPECT_EQ(EncodeMiniSdp(info, tiny, sizeof(tiny)), kMiniSdpNoSpace);
}

TEST(MiniSdpEncoderTest, StreamPathAndOptionalFlag) {
  for (const char* url : {"webrtc:/", "webrtc://"}) {
    QlvOfferInfo info;
    info.sdp = kHead;
    info.stream_url = url;
    std::vector<uint8_t> out = Encode(info);
    ASSERT_EQ(out.size(), 29u + 12 + 16);
    EXPECT_EQ(out[29 + 7], 0) << url;  // Empty stream path.
  }
  for (int flag : {-1, 0, 1}) {
    QlvOfferInfo info;
    info.sdp = kHead;
    info.optional_flag = flag;
    std::vector<uint8_t> out = Encode(info);
    ASSERT_EQ(out.size(), 57u + (flag >= 0 ? 4 : 0)) << flag;
    EXPECT_EQ(out[29 + 12 + 9], flag >= 0 ? 2 : 0);
    if (flag >= 0) {
      EXPECT_EQ(out[57], flag);
    }
  }
}

}  // namespace
}  // namespace webrtc
