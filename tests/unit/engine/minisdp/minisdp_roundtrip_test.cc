#include <gtest/gtest.h>

#include <vector>

#include "engine/pc/minisdp/minisdp_decoder.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/pc/minisdp/minisdp_format.h"
#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

using minisdp_test::FixtureNames;
using minisdp_test::ParseExact;
using minisdp_test::ReadFixture;

std::vector<uint8_t> Encode(const QlvOfferInfo& info) {
  std::vector<uint8_t> out(MINISDP_MAX_SIZE);
  int32_t n = EncodeMiniSdp(info, out.data(), out.size());
  EXPECT_GT(n, 0);
  out.resize(n > 0 ? n : 0);
  return out;
}

QlvOfferInfo Decode(const std::vector<uint8_t>& bytes, const QlvOfferInfo& settings) {
  QlvOfferInfo info;
  info.use_check_word = settings.use_check_word;
  // A heap copy of exactly the message, so a read past it trips ASan.
  std::vector<uint8_t> exact(bytes);
  int32_t consumed = DecodeMiniSdp(exact.data(), exact.size(), &info);
  // A wrapped message reports what it consumed of its payload.
  if (settings.stun_message_type == 0) {
    EXPECT_EQ(consumed, static_cast<int32_t>(exact.size()));
  } else {
    EXPECT_GT(consumed, 0);
  }
  return info;
}

// Encode -> decode -> encode gives the same bytes. The decoder rewrites `composite` (address, ufrag
// and carried text), so the second encoding carries the original one; the wrapper's message type is
// the receiver's business and is not part of the record it fills.
void ExpectFixpoint(QlvOfferInfo info) {
  std::vector<uint8_t> first = Encode(info);
  ASSERT_FALSE(first.empty());
  QlvOfferInfo decoded = Decode(first, info);
  ASSERT_TRUE(ParseExact(decoded.sdp).ok) << decoded.sdp;
  decoded.composite = info.composite;
  decoded.stun_message_type = info.stun_message_type;
  if (info.stun_mask == 0xFFFFFFFF) {
    EXPECT_NE(decoded.stun_mask, 0xFFFFFFFFu);  // The mask actually used travels.
  }
  EXPECT_EQ(Encode(decoded), first) << decoded.sdp;
  EXPECT_EQ(decoded.stream_url, info.stream_url);
}

TEST(MiniSdpRoundTripTest, ChromiumFixturesAreAFixpoint) {
  for (const auto& name : FixtureNames()) {
    SCOPED_TRACE(name);
    QlvOfferInfo info;
    info.sdp = ReadFixture(name);
    info.stream_url = "webrtc://127.0.0.1/live/stream";
    ExpectFixpoint(info);

    // The same with every optional part of the format in use, bare and wrapped.
    info.composite = "extra";
    info.header_value = 0xBEEF;
    info.transaction_id = 7;
    info.header_flag = 1;
    info.optional_flag = 1;
    info.use_check_word = 1;
    info.trailer_tag = 9;
    info.ext_string = "abcdefgh";
    info.ext_number = 0x01020304;
    ExpectFixpoint(info);
    info.stun_message_type = 0x0001;
    info.stun_mask = 0xFFFFFFFF;
    ExpectFixpoint(info);
  }
}

TEST(MiniSdpRoundTripTest, ChromiumOfferKeepsWhatTheFormatCarries) {
  QlvOfferInfo info;
  info.sdp = ReadFixture("chromium_sendrecv_offer.sdp");
  info.stream_url = "webrtc://host/app/stream";
  auto original = ParseExact(info.sdp).session;
  QlvOfferInfo decoded = Decode(Encode(info), info);
  auto session = ParseExact(decoded.sdp).session;
  ASSERT_TRUE(session);
  ASSERT_EQ(session->media.size(), 3u);
  for (const auto& [mid, media] : session->media) {
    const SdpMedia& before = *original->media.at(mid);
    EXPECT_EQ(media->kind, before.kind);
    EXPECT_EQ(media->ice_ufrag, before.ice_ufrag);
    EXPECT_EQ(media->ice_pwd, before.ice_pwd);
    EXPECT_EQ(media->fingerprint_value, before.fingerprint_value);
    EXPECT_EQ(media->setup, before.setup);
    // Every udp and tcp candidate of every section is carried, on every section (the writer prints
    // none for the bundled data section).
    if (media->kind == kSdpApplication)
      continue;
    std::set<std::pair<std::string, int>> all, got;
    for (const auto& [k, m] : original->media) {
      for (const auto& c : m->candidates)
        all.insert({c.address + (c.transport ? "/tcp" : "/udp"), c.port});
    }
    for (const auto& c : media->candidates)
      got.insert({c.address + (c.transport ? "/tcp" : "/udp"), c.port});
    EXPECT_EQ(got, all) << mid;
  }
  const SdpMedia& audio = *session->media.at("0");
  const SdpMedia& video = *session->media.at("1");
  EXPECT_EQ(audio.direction, kSdpSendRecv);
  EXPECT_EQ(audio.ssrcs.at(0)->ssrc, original->media.at("0")->ssrcs.at(0)->ssrc);
  EXPECT_EQ(audio.codecs.at(111)->rtcp_fbs, (std::set<std::string>{"transport-cc"}));
  EXPECT_EQ(audio.codecs.at(111)->channels, 2);
  EXPECT_EQ(audio.extmaps.size(), 2u);  // abs-send-time and transport-cc are in the URI table.
  const SdpSsrc& vssrc = *video.ssrcs.at(0);
  EXPECT_EQ(vssrc.ssrc, original->media.at("1")->ssrcs.at(0)->ssrc);
  EXPECT_EQ(vssrc.fid_ssrc, original->media.at("1")->ssrcs.at(0)->fid_ssrc);
  // Every carried H.264 and AV1 codec keeps its RTX partner.
  for (uint8_t pt : {102, 104, 108, 114, 116, 39, 45}) {
    const SdpCodec& c = *video.codecs.at(pt);
    EXPECT_EQ(c.rtx_payload_type, original->media.at("1")->codecs.at(pt)->rtx_payload_type) << +pt;
    EXPECT_EQ(c.rtcp_fbs, (std::set<std::string>{"goog-remb", "nack", "transport-cc"})) << +pt;
  }
}

// What the format cannot carry, by its own limits, for the Chromium offer. Each entry is something
// of the original that the decoded SDP no longer has (or has changed).
TEST(MiniSdpRoundTripTest, WhatTheFormatCannotCarryIsListed) {
  QlvOfferInfo info;
  info.sdp = ReadFixture("chromium_sendrecv_offer.sdp");
  auto original = ParseExact(info.sdp).session;
  auto decoded = ParseExact(Decode(Encode(info), info).sdp).session;
  ASSERT_TRUE(decoded);
  const SdpMedia& a0 = *original->media.at("0");
  const SdpMedia& a1 = *decoded->media.at("0");
  const SdpMedia& v0 = *original->media.at("1");
  const SdpMedia& v1 = *decoded->media.at("1");

  // Codecs outside the codec-name table (VP8, VP9, red, ulpfec, G722, PCMU, PCMA, CN,
  // telephone-event) and their RTX codecs.
  for (uint8_t pt : {63, 9, 0, 8, 13, 110, 126})
    EXPECT_TRUE(a0.codecs.count(pt) && !a1.codecs.count(pt)) << +pt;
  for (uint8_t pt : {96, 97, 98, 99, 100, 101, 118, 119, 120})
    EXPECT_TRUE(v0.codecs.count(pt) && !v1.codecs.count(pt)) << +pt;
  // fmtp parameters: only bframe-enabled, AAC parameters, parameter sets and frame size travel;
  // the decoder puts fixed H.264 parameters on every video codec and stereo=1 on audio codecs.
  EXPECT_EQ(a0.codecs.at(111)->GetFmtp("useinbandfec", ""), "1");
  EXPECT_EQ(a1.codecs.at(111)->GetFmtp("useinbandfec", "absent"), "absent");
  EXPECT_EQ(a1.codecs.at(111)->GetFmtp("stereo", ""), "1");
  EXPECT_EQ(v0.codecs.at(104)->GetFmtp("packetization-mode", ""), "0");
  EXPECT_EQ(v1.codecs.at(104)->GetFmtp("packetization-mode", ""), "1");
  EXPECT_EQ(v0.codecs.at(116)->GetFmtp("profile-level-id", ""), "4d001f");
  EXPECT_EQ(v1.codecs.at(116)->GetFmtp("profile-level-id", ""), "42e01f");
  EXPECT_EQ(v1.codecs.at(45)->GetFmtp("profile-level-id", ""), "42e01f");  // AV1 too.
  // Feedback other than nack, transport-cc, goog-remb and rrtr ("ccm fir", "nack pli").
  EXPECT_TRUE(v0.codecs.at(102)->rtcp_fbs.count("nack pli"));
  EXPECT_FALSE(v1.codecs.at(102)->rtcp_fbs.count("nack pli"));
  // Header extensions outside the URI table (audio level, mid, toffset, orientation, ...).
  EXPECT_EQ(v0.extmaps.size(), 11u);
  EXPECT_EQ(v1.extmaps.size(), 3u);
  // msid, cname and ssrc attributes are synthesised from the ICE user fragment; the m= port, the
  // ice-options, candidate foundations, priorities and types, session attributes (extmap-allow-mixed,
  // msid-semantic) and media attributes (rtcp-xr) are not carried.
  EXPECT_FALSE(v0.msid_stream.empty());
  EXPECT_TRUE(v1.msid_stream.empty());
  EXPECT_EQ(v1.ssrcs.at(0)->GetAttribute("cname"), v1.ice_ufrag);
  EXPECT_EQ(a1.port, 9);
  EXPECT_TRUE(a1.ice_options.empty());
  EXPECT_TRUE(a0.attributes.count("rtcp-xr") && !a1.attributes.count("rtcp-xr"));
  EXPECT_TRUE(original->attributes.count("extmap-allow-mixed") &&
              !decoded->attributes.count("extmap-allow-mixed"));
  EXPECT_EQ(a1.candidates.at(0).address, a0.candidates.at(0).address);
  // The origin line: only whether the session id is "1".
  EXPECT_NE(original->session_id, decoded->session_id);
  EXPECT_EQ(decoded->session_id, "0");
}

// Candidates are one set for the session: a later section on another address neither takes over
// the header candidate nor inherits the trailer ports that an earlier section filled.
TEST(MiniSdpRoundTripTest, CandidatesOfSeveralSectionsKeepTheirAddresses) {
  QlvOfferInfo info;
  info.sdp =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "m=audio 9 RTP/AVPF 111\r\na=mid:0\r\n"
      "a=candidate:1 1 udp 1 10.0.0.1 1001 typ host\r\n"
      "a=candidate:1 1 udp 1 10.0.0.1 1002 typ host\r\n"
      "a=candidate:1 1 udp 1 10.0.0.1 1003 typ host\r\n"
      "a=rtpmap:111 opus/48000/2\r\n"
      "m=video 9 RTP/AVPF 96\r\na=mid:1\r\n"
      "a=candidate:1 1 udp 1 10.0.0.2 2001 typ host\r\n"
      "a=candidate:1 1 udp 1 10.0.0.1 1001 typ host\r\n"
      "a=rtpmap:96 H264/90000\r\n";
  auto decoded = ParseExact(Decode(Encode(info), info).sdp);
  ASSERT_TRUE(decoded.ok) << decoded.text;
  for (const auto& [mid, media] : decoded.session->media) {
    std::set<std::pair<std::string, int>> got;
    for (const auto& c : media->candidates)
      got.insert({c.address, c.port});
    EXPECT_EQ(got, (std::set<std::pair<std::string, int>>{
                       {"10.0.0.1", 1001}, {"10.0.0.1", 1002}, {"10.0.0.1", 1003}, {"10.0.0.2", 2001}}))
        << mid;
    EXPECT_EQ(media->candidates.size(), 4u) << mid;  // 10.0.0.1:1001 once.
  }
}

// Each group of parameter sets travels with its own codec byte, H.265 always with three strings, so
// a missing sprop-vps does not shift the groups after it.
TEST(MiniSdpRoundTripTest, ParameterSetGroups) {
  QlvOfferInfo info;
  info.sdp =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "m=video 9 RTP/AVPF 96 98\r\n"
      "a=rtpmap:96 H265/90000\r\na=fmtp:96 sprop-sps=QgEBAWAAAAMAAAMAAAMAAAMAlqA=;sprop-pps=RAHA8vA8kA==\r\n"
      "a=rtpmap:98 H264/90000\r\na=fmtp:98 sprop-parameter-sets=Z2QAKKzZQHgCJ+WEAAADAAQAAAMAyDxgxlg=,aOvjyyLA\r\n"
      "a=rtpmap:100 H264/90000\r\na=fmtp:100 sprop-parameter-sets=Z2QAKKzZQHgCJ+WEAAADAAQAAAMAyDxgxlg=,aOvjyyLA\r\n";
  auto decoded = ParseExact(Decode(Encode(info), info).sdp);
  ASSERT_TRUE(decoded.ok) << decoded.text;
  const auto& codecs = decoded.session->media.at("0")->codecs;
  EXPECT_EQ(codecs.at(96)->GetFmtp("sprop-sps", ""), "QgEBAWAAAAMAAAMAAAMAAAMAlqA=");
  EXPECT_EQ(codecs.at(96)->GetFmtp("sprop-pps", ""), "RAHA8vA8kA==");
  EXPECT_FALSE(codecs.at(96)->fmtp.count("sprop-vps"));
  EXPECT_FALSE(codecs.at(96)->fmtp.count("sprop-parameter-sets"));
  for (uint8_t pt : {98, 100}) {
    EXPECT_EQ(codecs.at(pt)->GetFmtp("sprop-parameter-sets", ""),
              "Z2QAKKzZQHgCJ+WEAAADAAQAAAMAyDxgxlg=,aOvjyyLA");
    EXPECT_EQ(codecs.at(pt)->GetFmtp("profile-level-id", ""), "640028");  // High, level 4.0.
    EXPECT_FALSE(codecs.at(pt)->fmtp.count("sprop-sps"));
  }
}

// Limits that the Chromium fixtures do not reach, each shown on a small SDP.
TEST(MiniSdpRoundTripTest, FormatLimits) {
  const std::string head =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
  struct Case {
    const char* what;
    std::string media;
    std::function<void(const SdpSession&)> check;
  } cases[] = {
      {"payload types above 127 lose their top bit; channel counts travel modulo 4",
       "m=audio 9 RTP/AVPF 200\r\na=rtpmap:200 opus/48000/6\r\n",
       [](const SdpSession& s) {
         EXPECT_EQ(s.media.at("0")->codecs.begin()->first, 200 & 0x7F);
         EXPECT_EQ(s.media.at("0")->codecs.begin()->second->channels, 6 % 4);
       }},
      {"inactive travels as sendonly",
       "m=audio 9 RTP/AVPF 111\r\na=inactive\r\na=rtpmap:111 opus/48000/2\r\n",
       [](const SdpSession& s) { EXPECT_EQ(s.media.at("0")->direction, kSdpSendOnly); }},
      {"one direction, setup and ICE credentials for the whole session (the last section's)",
       "m=audio 9 RTP/AVPF 111\r\na=ice-ufrag:A\r\na=sendonly\r\na=setup:active\r\n"
       "a=rtpmap:111 opus/48000/2\r\n"
       "m=video 9 RTP/AVPF 96\r\na=ice-ufrag:B\r\na=recvonly\r\na=setup:passive\r\n"
       "a=rtpmap:96 H264/90000\r\n",
       [](const SdpSession& s) {
         EXPECT_EQ(s.media.at("0")->direction, kSdpRecvOnly);
         EXPECT_EQ(s.media.at("0")->setup, kSdpPassive);
         EXPECT_EQ(s.media.at("0")->ice_ufrag, "B");
       }},
      {"mids become section numbers",
       "m=audio 9 RTP/AVPF 111\r\na=mid:sound\r\na=rtpmap:111 opus/48000/2\r\n",
       [](const SdpSession& s) { EXPECT_EQ(s.media.begin()->first, "0"); }},
      {"candidates of other transports are left out",
       "m=audio 9 RTP/AVPF 111\r\na=candidate:1 1 sctp 1 1.2.3.4 5 typ host\r\n"
       "a=rtpmap:111 opus/48000/2\r\n",
       [](const SdpSession& s) { EXPECT_TRUE(s.media.at("0")->candidates.empty()); }},
      {"one set of H.264 parameter sets per message: the last one wins on every H.264 codec",
       "m=video 9 RTP/AVPF 96 98\r\na=rtpmap:96 H264/90000\r\n"
       "a=fmtp:96 sprop-parameter-sets=Z0IAHpWoKA9puAgICBA=,aM48gA==\r\n"
       "a=rtpmap:98 H264/90000\r\na=fmtp:98 sprop-parameter-sets=Z2QAKKzZQHgCJ+WEAAADAAQAAAMAyDxgxlg=,aOvjyyLA\r\n",
       [](const SdpSession& s) {
         const auto& codecs = s.media.at("0")->codecs;
         EXPECT_EQ(codecs.at(96)->GetFmtp("sprop-parameter-sets", ""),
                   codecs.at(98)->GetFmtp("sprop-parameter-sets", ""));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QlvOfferInfo info;
    info.sdp = head + c.media;
    auto decoded = ParseExact(Decode(Encode(info), info).sdp);
    ASSERT_TRUE(decoded.ok) << decoded.text;
    c.check(*decoded.session);
  }
}

}  // namespace
}  // namespace webrtc
