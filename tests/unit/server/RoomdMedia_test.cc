/*
 * Checks roomd's media functions on packets and session descriptions written out by hand: finding
 * key frames in RTP, reading and rewriting RTCP, and building SDP answers and offers. No socket or
 * clock is involved; each test calls a function and looks at the bytes or sections it returns, and
 * several write the SDP out and parse it again so that the text form is covered too. On the
 * publisher's side an offer becomes an answer and a list of tracks to forward; on the subscriber's
 * side streams become an offer, with payload types that must stay distinct on one connection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/pc/webrtc_sdp.h"
#include "server/media/RoomdKeyFrame.h"
#include "server/media/RoomdRtcp.h"
#include "server/media/RoomdSdp.h"

namespace {

using roomd::RoomdRtcp;

// Reads four bytes in network order, as RTP and RTCP store them; off + 3 must lie inside p. The
// bytes are widened before the shift because 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t At32(const std::vector<uint8_t>& p, size_t off) {
  return (uint32_t{p[off]} << 24) | (uint32_t{p[off + 1]} << 16) | (uint32_t{p[off + 2]} << 8) | p[off + 3];
}

// The server's end as the answers describe it. No connection is made, so the credentials and the
// fingerprint need only be recognisable, not valid.
roomd::LocalTransport Local() {
  roomd::LocalTransport t;
  t.ufrag = "abcd1234";
  t.pwd = "pwpwpwpwpwpwpwpwpwpwpwpw";
  t.fingerprintAlgorithm = "sha-256";
  t.fingerprint = "AB:CD";
  cricket::SdpCandidate c;
  c.foundation = "1";
  c.priority = 100;
  c.address = "127.0.0.1";
  c.port = 40000;
  t.candidates.push_back(c);
  return t;
}

TEST(RoomdKeyFrame, KeyFramePacketsOfH264AndVp8) {
  // Version 2 without padding, extension or CSRCs, payload type 102, sequence number 1, time stamp
  // 1, SSRC 7.
  const std::vector<uint8_t> header = {0x80, 102, 0, 1, 0, 0, 0, 1, 0, 0, 0, 7};
  auto rtp = [&](std::vector<uint8_t> payload) {
    std::vector<uint8_t> p = header;
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  };
  auto withExtensionAndPadding = [&](std::vector<uint8_t> payload) {
    std::vector<uint8_t> p = header;
    p[0] |= 0x30;  // padding and a header extension
    // The length after 0xbede counts 32-bit words, here 1: an element with id 1 and one byte of
    // data, filled up with two zeros. The payload must be looked for behind these eight bytes.
    p.insert(p.end(), {0xbe, 0xde, 0, 1, 0x10, 0xff, 0, 0});
    p.insert(p.end(), payload.begin(), payload.end());
    // The last byte of the padding gives its length with itself included, so these three bytes are
    // not payload.
    p.insert(p.end(), {0, 0, 3});
    return p;
  };
  // The low five bits of an H.264 payload's first byte are the unit type: 0x65 gives 5 (IDR), 0x67
  // gives 7 (SPS), 0x78 gives 24 (STAP-A) and 0x7c gives 28 (FU-A). In an FU-A the second byte
  // holds the type of the split unit, so 0x45 means 5 again, and a fragment counts even without
  // the start bit.
  struct Case {
    // Compared without regard to case, as the h264 row shows; a codec without a rule of its own,
    // such as opus, gives false even for bytes that would be an IDR.
    const char* codec;
    // For VP8 the payload starts with a descriptor whose 0x10 bit marks the start of a partition,
    // and the lowest bit of the byte behind it is clear in a key frame. With 0x90 more descriptor
    // bytes follow, and they have to be skipped to find that byte. A packet cut short in any
    // header must give false.
    std::vector<uint8_t> packet;
    bool key;
  } cases[] = {
      {"H264", rtp({0x65, 0x88}), true},                                      // IDR slice
      {"H264", rtp({0x67, 0x42}), true},                                      // SPS
      {"H264", rtp({0x41, 0x9a}), false},                                     // delta slice
      {"H264", rtp({0x06, 0x05}), false},                                     // SEI
      {"H264", rtp({0x78, 0, 2, 0x06, 0x05, 0, 2, 0x67, 0x42}), true},        // STAP-A: SEI, SPS
      {"H264", rtp({0x78, 0, 2, 0x06, 0x05, 0, 9, 0x67, 0x42}), false},       // STAP-A, size past the end
      {"H264", rtp({0x7c, 0x45, 1}), true},                                   // FU-A of an IDR (middle)
      {"H264", rtp({0x7c, 0x81, 1}), false},                                  // FU-A of a slice
      {"H264", rtp({0x7c}), false},                                           // FU-A without its header
      {"h264", withExtensionAndPadding({0x65, 0x88}), true},
      {"H264", {0x80, 102, 0, 1}, false},                                     // shorter than a header
      {"H264", {0xb0, 102, 0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 17}, false},  // extension past the end
      {"VP8", rtp({0x10, 0x00}), true},                                       // start, P bit clear
      {"VP8", rtp({0x10, 0x01}), false},                                      // start of a delta frame
      {"VP8", rtp({0x00, 0x00}), false},                                      // not the start
      {"VP8", rtp({0x90, 0xe0, 0x81, 0x02, 0x03, 0x20, 0x00}), true},         // long picture id, TL0, TID
      {"VP8", rtp({0x90, 0x80}), false},                                      // picture id missing
      {"opus", rtp({0x65, 0x88}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roomd::RtpCarriesKeyFrame(c.codec, c.packet), c.key)
        << c.codec << " " << testing::PrintToString(c.packet);
  }
}

TEST(RoomdRtcp, FeedbackIsRetargetedAtThePublishersSsrc) {
  // Subscriber compound: RR, then NACK, PLI and FIR for media SSRC 0x11111111, then a REMB (ignored).
  std::vector<uint8_t> compound = {0x80, 201, 0, 1, 0, 0, 0, 9,
                                   0x81, 205, 0, 3, 0, 0, 0, 9, 0x11, 0x11, 0x11, 0x11, 0, 5, 0, 0,
                                   0x81, 206, 0, 2, 0, 0, 0, 9, 0x11, 0x11, 0x11, 0x11,
                                   0x84, 206, 0, 4, 0, 0, 0, 9, 0, 0, 0, 0, 0x11, 0x11, 0x11, 0x11, 7, 0, 0, 0,
                                   0x8f, 206, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0};
  // The receiver report and the REMB give no block, so three are left, in the order NACK, PLI,
  // FIR.
  auto feedback = RoomdRtcp::Feedback(compound);
  ASSERT_EQ(feedback.size(), 3u);
  for (const auto& f : feedback) {
    // A FIR has zero in the usual media SSRC field and names its target in the entry behind it, so
    // the value has to be read from there.
    EXPECT_EQ(f.mediaSsrc, 0x11111111u);
    auto out = RoomdRtcp::Retarget(f, 0x22222222);
    // Eight bytes of empty receiver report come first, as a compound packet has to begin with a
    // report.
    ASSERT_EQ(out.size(), 8 + f.block.size());
    EXPECT_EQ(out[1], 201);  // behind an empty receiver report
    // Format 4 is the FIR. Its target stands 12 bytes into the block, while NACK and PLI have
    // theirs at 8.
    bool fir = (out[8] & 0x1f) == 4;
    EXPECT_EQ(At32(out, 8 + (fir ? 12 : 8)), 0x22222222u);
    // Bytes 4 to 7 of the block name the sender, which is now the server and no longer the
    // subscriber with SSRC 9.
    EXPECT_EQ(At32(out, 12), roomd::kRoomdRtcpSsrc);
  }
  // The first NACK entry begins 12 bytes into the block with a 16-bit sequence number, so byte 13
  // is its low half.
  EXPECT_EQ(RoomdRtcp::Retarget(feedback[0], 0x22222222)[8 + 13], 5);  // the lost sequence number stays

  // Truncated or garbled compounds give what is whole before the damage, never more.
  for (size_t n = 0; n < compound.size(); ++n) {
    // Tries every cut from the empty packet to one byte short of the whole.
    std::vector<uint8_t> part(compound.begin(), compound.begin() + n);
    EXPECT_LE(RoomdRtcp::Feedback(part).size(), 3u);
  }
  // Sets the version bits to 1 where RTCP has 2. The damage is in the first packet, so nothing
  // whole stands before it.
  compound[0] = 0x40;
  EXPECT_TRUE(RoomdRtcp::Feedback(compound).empty());
}

TEST(RoomdRtcp, NackSequencesRoundTrip) {
  // A NACK entry holds one sequence number and a mask for the 16 after it. 65534 can thus cover
  // 65535, 0 and 3, which are 1, 2 and 5 further on, while 40 and 41 are out of its reach and need
  // another entry.
  const std::vector<uint16_t> asked = {65534, 65535, 0, 3, 40, 41};  // across the wrap
  RoomdRtcp::FeedbackBlock f;
  auto nack = RoomdRtcp::Nack(0x33, asked);
  // Nack returns a packet ready to send, with the empty receiver report in front; the block itself
  // starts at byte 8.
  f.block.assign(nack.begin() + 8, nack.end());
  auto back = RoomdRtcp::NackedSequences(f);
  // Both lists are sorted because the numbers must match, not the order they come in.
  std::sort(back.begin(), back.end());
  auto want = asked;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(back, want);
  EXPECT_EQ(RoomdRtcp::Feedback(nack).size(), 1u);
  // A PLI is feedback without a list of sequence numbers, so asking it for them gives none.
  EXPECT_TRUE(RoomdRtcp::NackedSequences(RoomdRtcp::Feedback(RoomdRtcp::Pli(1))[0]).empty());
}

TEST(RoomdRtcp, ReceiverReportLayout) {
  RoomdRtcp::ReportBlock b;
  b.ssrc = 0x01020304;
  b.fractionLost = 64;
  b.cumulativeLost = -1;  // duplicates can make it negative
  b.extendedHighestSeq = 0x00010005;
  b.lastSr = 0xaabbccdd;
  b.delaySinceLastSr = 65536;
  auto rr = RoomdRtcp::ReceiverReport({b});
  ASSERT_EQ(rr.size(), 32u);
  EXPECT_EQ(rr[0], 0x81);
  EXPECT_EQ(rr[1], 201);
  // RTCP counts its length in 32-bit words minus one: 32 / 4 - 1 = 7.
  EXPECT_EQ(rr[3], 7);
  EXPECT_EQ(At32(rr, 8), 0x01020304u);
  // The fraction 64 is 0x40 in the top byte, and -1 in the 24-bit field below it is 0xffffff. The
  // sign must not spill into the fraction.
  EXPECT_EQ(At32(rr, 12), 0x40ffffffu);
  EXPECT_EQ(At32(rr, 16), 0x00010005u);
  EXPECT_EQ(At32(rr, 24), 0xaabbccddu);
  EXPECT_EQ(At32(rr, 28), 65536u);
  // The count field has five bits, so one report holds at most 31 blocks of 24 bytes; the other
  // nine of the 40 are left out.
  EXPECT_EQ(RoomdRtcp::ReceiverReport(std::vector<RoomdRtcp::ReportBlock>(40)).size(), 8u + 31 * 24);
}

TEST(RoomdRtcp, SenderReportKeepsThePublishersTiming) {
  std::vector<uint8_t> sr = {0x80, 200, 0, 6, 0xaa, 0xbb, 0xcc, 0xdd};
  // Twenty bytes of sender info: NTP time, RTP time and the two counters. Counting up from 0 makes
  // any shifted or swapped byte visible.
  for (uint8_t i = 0; i < 20; ++i) sr.push_back(i);
  auto infos = RoomdRtcp::SenderReports(sr);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].ssrc, 0xaabbccddu);
  auto out = RoomdRtcp::SenderReport(0x01020304, infos[0]);
  ASSERT_EQ(out.size(), 28u);
  EXPECT_EQ(At32(out, 4), 0x01020304u);
  // Only the SSRC changes. The pair of NTP and RTP times must go through untouched, because
  // receivers use it to line up audio and video.
  EXPECT_TRUE(std::equal(out.begin() + 8, out.end(), sr.begin() + 8));
}

namespace {

// The recorded offer has audio, video and data in sections 0, 1 and 2, and the tests below rely on
// these positions. They assert the result before using it.
std::optional<cricket::SessionDescription> ChromiumOffer() {
  std::ifstream in(MRTC_FIXTURES_DIR "/sdp/chromium_offer_av_data.sdp");
  std::stringstream text;
  text << in.rdbuf();
  return webrtc::SdpDeserialize(text.str());
}

// The video section's codecs: each "name" or "name/profile-level-id" (H.264 in mode 1), with RTX.
void SetVideoCodecs(cricket::MediaSection& video, const std::vector<std::string>& specs) {
  // The formats are the payload types as listed on the m= line, so they are cleared and filled
  // together with the codecs.
  video.codecs.clear();
  video.formats.clear();
  // Numbers go up in pairs: the first codec gets 96 and its RTX 97, the next 98 and 99.
  int id = 96;
  for (const auto& spec : specs) {
    cricket::Codec c;
    c.id = id;
    // Without a slash find gives npos and the whole spec is the name; H264/42e01f splits into H264
    // and the profile 42e01f.
    c.name = spec.substr(0, spec.find('/'));
    c.clockrate = 90000;
    if (spec.find('/') != std::string::npos) {
      c.SetParam("profile-level-id", spec.substr(spec.find('/') + 1));
      c.SetParam("packetization-mode", "1");
    }
    cricket::Codec r;
    r.id = id + 1;
    r.name = "rtx";
    r.clockrate = 90000;
    r.SetParam("apt", std::to_string(id));
    for (const auto& added : {c, r}) {
      video.codecs.push_back(added);
      video.formats.push_back(std::to_string(added.id));
    }
    id += 2;
  }
}

}  // namespace

TEST(RoomdSdp, PublisherAnswerTakesH264WithRtxAndOpusAndTheDataSection) {
  auto offer = ChromiumOffer();
  ASSERT_TRUE(offer);
  auto answer = roomd::AnswerPublisher(*offer, Local());
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->tracks.size(), 3u);
  const auto& audio = answer->tracks[0];
  const auto& video = answer->tracks[1];
  ASSERT_EQ(audio.codecs.size(), 1u);
  EXPECT_TRUE(audio.codecs[0].Is("opus"));
  // Of all the video codecs offered just one stays, together with the RTX that repeats it.
  ASSERT_EQ(video.codecs.size(), 2u);
  EXPECT_TRUE(video.codecs[0].Is("H264"));
  EXPECT_EQ(video.codecs[0].GetParam("packetization-mode"), "1");
  EXPECT_TRUE(video.codecs[1].Is("rtx"));
  // Both SSRCs are taken from the offer: the first carries the media, the second the
  // retransmissions.
  EXPECT_EQ(video.ssrc, 1399010759u);
  EXPECT_EQ(video.rtxSsrc, 1015419066u);
  EXPECT_TRUE(answer->data);

  // Written and read back: recv-only, ICE-lite, passive, our candidate, feedback without BWE.
  auto back = webrtc::SdpDeserialize(webrtc::SdpSerialize(answer->answer));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->ice_lite);
  ASSERT_EQ(back->sections.size(), 3u);
  EXPECT_EQ(back->sections[1].GetDirection(), cricket::MediaDirection::kRecvOnly);
  EXPECT_EQ(back->EffectiveTransport(back->sections[1]).setup, "passive");
  // The bundled sections share one transport, so the candidate is looked for in the first of them.
  ASSERT_EQ(back->sections[0].candidates.size(), 1u);
  for (const auto& f : back->sections[1].codecs[0].feedback) EXPECT_NE(f, "transport-cc");
}

// The room's video codec wins where the publisher offers it; otherwise H.264 as before.
TEST(RoomdSdp, PublisherAnswerForwardsTheRoomsVideoCodec) {
  const std::string sdp =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96 97 108 109 26 118\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=sendonly\r\n"
      "a=rtcp-mux\r\na=ice-ufrag:abcd\r\na=ice-pwd:abcdabcdabcdabcdabcdabcd\r\n"
      "a=fingerprint:sha-256 AA:BB\r\na=setup:actpass\r\n"
      "a=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;profile-level-id=42e01f\r\n"
      "a=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
      "a=rtpmap:108 H263/90000\r\na=rtpmap:109 rtx/90000\r\na=fmtp:109 apt=108\r\n"
      "a=rtpmap:26 JPEG/90000\r\na=rtpmap:118 rtx/90000\r\na=fmtp:118 apt=26\r\n"
      "a=ssrc:5 cname:x\r\n";
  auto offer = webrtc::SdpDeserialize(sdp);
  ASSERT_TRUE(offer);
  struct Case {
    // jpeg and h263 are offered and win over H.264, although 96 comes first. An empty name and
    // vp9, which this offer lacks, fall back to 96.
    std::string room;
    std::string codec;
    int pt;
  } cases[] = {{"jpeg", "JPEG", 26}, {"h263", "H263", 108}, {"h264", "H264", 96}, {"", "H264", 96},
               {"vp9", "H264", 96}};
  for (const Case& c : cases) {
    auto answer = roomd::AnswerPublisher(*offer, Local(), c.room);
    ASSERT_TRUE(answer) << c.room;
    ASSERT_EQ(answer->tracks.size(), 1u);
    const auto& codecs = answer->tracks[0].codecs;
    ASSERT_EQ(codecs.size(), 2u) << c.room;
    EXPECT_TRUE(codecs[0].Is(c.codec)) << c.room;
    EXPECT_EQ(codecs[0].id, c.pt);
    // The offer has three RTX codecs. The one kept must point at the chosen codec: for jpeg that
    // is 118, whose apt is 26.
    EXPECT_EQ(codecs[1].GetParam("apt"), std::to_string(c.pt));
  }
}

// A publisher that stopped all its senders (a screen share ended) still gets an answer: the
// paused sections stay negotiated, inactive, and forward nothing.
TEST(RoomdSdp, PublisherAnswerKeepsPausedSectionsInactive) {
  auto offer = ChromiumOffer();
  ASSERT_TRUE(offer);
  offer->sections.erase(offer->sections.begin() + 2);  // no data section
  for (auto& m : offer->sections) m.direction = cricket::MediaDirection::kInactive;
  auto answer = roomd::AnswerPublisher(*offer, Local());
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->tracks.empty());
  auto back = webrtc::SdpDeserialize(webrtc::SdpSerialize(answer->answer));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->sections.size(), 2u);
  for (const auto& m : back->sections) {
    // A rejected section would have port 0 and be closed; an inactive one keeps its codecs and its
    // place in the bundle.
    EXPECT_FALSE(m.rejected());
    EXPECT_EQ(m.GetDirection(), cricket::MediaDirection::kInactive);
    EXPECT_FALSE(m.codecs.empty());
  }
}


// RFC 8843: sections are bundled only when the offer bundles them; roomd's one transport serves a
// single unbundled section, and refuses an unbundled offer of more.
TEST(RoomdSdp, PublisherAnswerBundlesOnlyWhatTheOfferBundles) {
  auto offer = ChromiumOffer();
  ASSERT_TRUE(offer);
  ASSERT_EQ(offer->groups.size(), 1u);
  // Bundled: the answer's group holds the taken sections.
  auto answer = roomd::AnswerPublisher(*offer, Local());
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->answer.groups.size(), 1u);
  EXPECT_EQ(answer->answer.groups[0].mids, offer->groups[0].mids);

  // A section left out of the offered group is rejected, the others stay bundled.
  auto partial = *offer;
  // Leaves the video section out of the group while it is still offered.
  partial.groups[0].mids = {partial.sections[0].mid, partial.sections[2].mid};
  answer = roomd::AnswerPublisher(partial, Local());
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->answer.sections[1].rejected());
  EXPECT_EQ(answer->answer.groups[0].mids, partial.groups[0].mids);

  // No group and three sections: refused with a reason, never answered with a group not offered.
  auto unbundled = *offer;
  unbundled.groups.clear();
  std::string refusal;
  EXPECT_FALSE(roomd::AnswerPublisher(unbundled, Local(), "", &refusal));
  EXPECT_NE(refusal.find("BUNDLE"), std::string::npos);

  // No group and one section: served on its own, without a group.
  unbundled.sections.erase(unbundled.sections.begin() + 2);
  // The data section was erased first, from the back, so the positions in front of it did not
  // move. With the audio gone too, only video is left.
  unbundled.sections.erase(unbundled.sections.begin());
  answer = roomd::AnswerPublisher(unbundled, Local());
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->answer.groups.empty());
  ASSERT_EQ(answer->tracks.size(), 1u);
  EXPECT_EQ(answer->tracks[0].kind, "video");
  auto back = webrtc::SdpDeserialize(webrtc::SdpSerialize(answer->answer));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->groups.empty());
}

// The forwarded H.264 profile is one every client decodes: constrained baseline first, Main when
// only Main is offered; a codec no SDK client decodes is refused, and the publisher hears of it.
TEST(RoomdSdp, PublisherAnswerForwardsOnlyAProfileTheRoomsClientsTake) {
  struct Case {
    // The list is in the publisher's order of preference. In the first row 42e01f wins over
    // 42001f, which stands before it; in the third 42001f is taken since it is the only H.264
    // there.
    std::vector<std::string> offered;
    std::string forwarded;  // empty: refused
  } cases[] = {
      {{"VP8", "H264/42001f", "H264/42e01f", "H264/4d001f"}, "42e01f"},
      {{"H264/4d001f"}, "4d001f"},
      {{"VP9", "H264/42001f"}, "42001f"},
      {{"H264/640c1f"}, "640c1f"},  // constrained high
      {{"H264/640032"}, ""},        // plain High
      {{"VP8", "VP9", "AV1"}, ""},
  };
  for (const auto& c : cases) {
    auto offer = ChromiumOffer();
    ASSERT_TRUE(offer);
    auto& video = offer->sections[1];
    ASSERT_EQ(video.media, "video");
    SetVideoCodecs(video, c.offered);
    auto answer = roomd::AnswerPublisher(*offer, Local());
    // An answer exists even when the video is refused: the section is rejected on its own and the
    // reason goes into refusedVideo.
    ASSERT_TRUE(answer) << testing::PrintToString(c.offered);
    if (c.forwarded.empty()) {
      EXPECT_TRUE(answer->answer.sections[1].rejected());
      ASSERT_EQ(answer->refusedVideo.size(), 1u);
      // Asks rfind for a match at position 0 only, so the reason must begin with the section's
      // mid.
      EXPECT_EQ(answer->refusedVideo[0].rfind(video.mid + ": ", 0), 0u) << answer->refusedVideo[0];
      continue;
    }
    EXPECT_TRUE(answer->refusedVideo.empty());
    ASSERT_EQ(answer->tracks.size(), 3u);
    EXPECT_EQ(answer->tracks[1].codecs[0].GetParam("profile-level-id"), c.forwarded);
  }
}

// A subscriber answer that takes accepted sections out of the BUNDLE group cannot be served.
TEST(RoomdSdp, SubscriberAnswersMustKeepTheBundle) {
  auto answer = ChromiumOffer();  // a description with three accepted, bundled sections
  ASSERT_TRUE(answer);
  EXPECT_TRUE(roomd::AnswerKeepsTheBundle(*answer));
  // The last section is still accepted but no longer in the group, so it would need a transport of
  // its own.
  answer->groups[0].mids.pop_back();
  EXPECT_FALSE(roomd::AnswerKeepsTheBundle(*answer));
  answer->groups.clear();
  EXPECT_FALSE(roomd::AnswerKeepsTheBundle(*answer));
  // A single section has nothing to share a transport with, so the missing group does no harm.
  answer->sections.resize(1);
  EXPECT_TRUE(roomd::AnswerKeepsTheBundle(*answer));
}

TEST(RoomdSdp, SdesAnswerCarriesOurKeyUnderTheOfferedTag) {
  // 30 bytes are what AES_CM_128 takes in SDES: a 16-byte key followed by a 14-byte salt.
  std::vector<uint8_t> key(30);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  cricket::CryptoParams line = roomd::SdesCrypto(1, key);
  EXPECT_EQ(roomd::SdesKey(line), key);
  // A lifetime may follow the key after a bar; it must not become part of the key.
  line.key_params += "|2^31";
  EXPECT_EQ(roomd::SdesKey(line), key);
  EXPECT_FALSE(roomd::SdesKey({1, roomd::kSdesSuite, "inline:short", ""}));

  std::string sdp =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n"
      "m=audio 9 RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:abcd\r\na=ice-pwd:abcdabcdabcdabcdabcdabcd\r\n"
      "a=mid:0\r\na=sendonly\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
      "a=crypto:3 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd\r\n"
      "m=video 9 RTP/SAVPF 102\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\na=sendonly\r\na=rtcp-mux\r\n"
      "a=rtpmap:102 H264/90000\r\na=fmtp:102 packetization-mode=1;profile-level-id=42e01f\r\n"
      "a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd\r\n";
  auto offer = webrtc::SdpDeserialize(sdp);
  ASSERT_TRUE(offer);
  roomd::LocalTransport local = Local();
  // Without a fingerprint this end has no DTLS to offer, so the keys can only come from the crypto
  // lines.
  local.fingerprint.clear();
  local.fingerprintAlgorithm.clear();
  local.cryptos = {roomd::SdesCrypto(1, std::vector<uint8_t>(30, 7))};
  auto answer = roomd::AnswerPublisher(*offer, local);
  ASSERT_TRUE(answer);
  const auto& audio = answer->answer.sections[0];
  ASSERT_EQ(audio.cryptos.size(), 1u);
  // Our own line was made with tag 1. The answer has to carry the tag of the offered line it
  // accepts, which is 3.
  EXPECT_EQ(audio.cryptos[0].tag, 3);
  EXPECT_EQ(audio.protocol, "RTP/SAVPF");
  // The setup attribute settles the DTLS roles, and there is no DTLS here.
  EXPECT_TRUE(audio.transport.setup.empty());
  // Only our suite is spoken: the video section offered another one and is refused.
  EXPECT_TRUE(answer->answer.sections[1].rejected());
}

TEST(RoomdSdp, PayloadTypesNeverMeanTwoCodecsOnOneConnection) {
  auto codec = [](int id, const char* name, const char* profile) {
    cricket::Codec c;
    c.id = id;
    c.name = name;
    c.clockrate = 90000;
    if (profile) c.SetParam("profile-level-id", profile);
    return c;
  };
  auto rtx = [](int id, int apt) {
    cricket::Codec c;
    c.id = id;
    c.name = "rtx";
    c.clockrate = 90000;
    c.SetParam("apt", std::to_string(apt));
    return c;
  };
  // Remembers across the calls which codec each number stands for. One such map belongs to one
  // connection and must be passed to every call made for it.
  std::map<int, std::string> used;
  std::vector<cricket::Codec> first = {codec(102, "H264", "42e01f"), rtx(103, 102)};
  // With nothing used yet every number can stay as the publisher had it.
  EXPECT_EQ(roomd::MapPayloadTypes(first, used), (std::map<int, int>{{102, 102}, {103, 103}}));
  // Another publisher: 102 means another profile there, 103 is taken; the same codec keeps its number.
  std::vector<cricket::Codec> second = {codec(102, "H264", "640c1f"), rtx(103, 102), codec(96, "VP8", nullptr)};
  auto map = roomd::MapPayloadTypes(second, used);
  EXPECT_EQ(map[96], 96);
  EXPECT_NE(map[102], 102);
  EXPECT_NE(map[103], 103);
  ASSERT_EQ(second.size(), 3u);
  // The list itself is rewritten as well. The RTX was at index 1 and is now at 2, behind the
  // codecs, and its apt names the new number of its codec.
  EXPECT_EQ(second[2].GetParam("apt"), std::to_string(map[102]));
  std::vector<cricket::Codec> third = {codec(110, "H264", "42e01f")};
  EXPECT_EQ(roomd::MapPayloadTypes(third, used)[110], 110);  // a free number stays even for a known codec
  std::set<int> numbers;
  for (const auto& [pt, key] : used) numbers.insert(pt);
  EXPECT_EQ(numbers.size(), used.size());
}

TEST(RoomdSdp, SubscriberOfferNamesEachStreamsSsrcsAndClosesInactiveOnes) {
  cricket::Codec h264;
  h264.id = 102;
  h264.name = "H264";
  h264.clockrate = 90000;
  cricket::Codec rtx;
  rtx.id = 103;
  rtx.name = "rtx";
  rtx.clockrate = 90000;
  rtx.SetParam("apt", "102");
  std::vector<roomd::OfferedStream> streams(2);
  streams[0].mid = "0";
  streams[0].kind = "video";
  streams[0].codecs = {h264, rtx};
  streams[0].ssrc = 111;
  streams[0].rtxSsrc = 112;
  streams[0].streamId = "feed7";
  streams[0].trackId = "video7-1";
  // Takes over the codecs and SSRCs too; being inactive, this stream must not announce them a
  // second time.
  streams[1] = streams[0];
  streams[1].mid = "1";
  streams[1].active = false;
  auto text = webrtc::SdpSerialize(roomd::OfferSubscriber(streams, Local(), 3));
  EXPECT_NE(text.find("a=ssrc:111 cname:janusvideo\r\n"), std::string::npos);
  // The FID group ties the media SSRC to its retransmission SSRC, so the subscriber knows what 112
  // repeats.
  EXPECT_NE(text.find("a=ssrc-group:FID 111 112\r\n"), std::string::npos);
  auto back = webrtc::SdpDeserialize(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->sections.size(), 2u);
  EXPECT_EQ(back->sections[0].GetDirection(), cricket::MediaDirection::kSendOnly);
  // An offer leaves the DTLS role open and the subscriber picks it in the answer.
  EXPECT_EQ(back->EffectiveTransport(back->sections[0]).setup, "actpass");
  // The section is closed but keeps its place, because the sections of a session may not be
  // removed or change order in later offers.
  EXPECT_TRUE(back->sections[1].rejected());
  ASSERT_TRUE(back->GetGroup("BUNDLE"));
  // A closed section must not stay in the group, so only mid 0 is left.
  EXPECT_EQ(back->GetGroup("BUNDLE")->mids, std::vector<std::string>{"0"});
}

}  // namespace
