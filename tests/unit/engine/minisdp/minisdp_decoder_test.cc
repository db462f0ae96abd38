/*
 * Checks the MiniSDP decoder against messages built byte by byte and against output of the real
 * encoder. Message appends the parts in wire order, so its calls must run Header, Section,
 * Strings, Trailer and then any extension bytes. Decode() runs the decoder, parses the SDP text it
 * produced and returns both, so tests can look at media, codecs and candidates instead of raw
 * text. A positive result is the number of bytes consumed, which is why many tests compare it with
 * the message size. The last test feeds cut and altered messages straight to the decoder.
 */
#include "engine/pc/minisdp/minisdp_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pc/minisdp/minisdp_bytes.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/pc/minisdp/minisdp_format.h"
#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

using minisdp_test::ParseExact;
using minisdp_test::ReadFixture;

// Builds messages field by field, as the format lays them out.
struct Message {
  // Codec words, the trailer word and the check word go through the little-endian writers, the
  // other integers through the plain ones.
  MiniSdpByteWriter w;

  // Writes 29 bytes: 4 + 1 + 2 + 1 + 2 + 16 + 2 + 1. The fixed 0x0102 is what tests expect back as
  // the transaction id.
  Message& Header(uint8_t flags, uint8_t flags2, uint16_t port = 0,
                  std::vector<uint8_t> address = {}) {
    w.PutBytes(kMiniSdpMagic, 4);
    w.Put8(0);
    w.Put16(0);
    w.Put8(flags);
    w.Put16(port);
    // The address field always takes 16 bytes; an IPv4 address fills the first four and the rest
    // are zero.
    address.resize(16);
    w.PutBytes(address.data(), 16);
    w.Put16(0x0102);
    w.Put8(flags2);
    return *this;
  }
  Message& Section(uint32_t ssrc, uint8_t kind, std::vector<uint32_t> words,
                   std::vector<std::pair<uint8_t, uint8_t>> extmaps = {}) {
    w.Put32(ssrc);
    w.Put32(0);
    // The shift binds tighter than the OR, so the kind sits in the low two bits and the word count
    // in the six above. One video word gives 1 | 1 << 2 = 5, and more than 63 words would not fit.
    w.Put8(kind | words.size() << 2);
    for (uint32_t word : words)
      w.Put32Le(word);
    // The pair count is written even when it is zero, since the decoder needs it to find the end
    // of the section.
    w.Put8(static_cast<uint32_t>(extmaps.size()));
    for (auto [id, index] : extmaps)
      w.Put8(id), w.Put8(index);
    return *this;
  }
  // The path has a 32-bit length and the other four strings have 16-bit lengths.
  Message& Strings(const std::string& ufrag = "uf", const std::string& path = "p",
                   const std::string& fingerprint = "sha-256 AA") {
    w.Put16(static_cast<uint32_t>(ufrag.size()));
    w.PutBytes(ufrag);
    w.Put16(2);
    w.PutBytes("pw");
    w.Put32(static_cast<uint32_t>(path.size()));
    w.PutBytes(path);
    w.Put16(static_cast<uint32_t>(fingerprint.size()));
    w.PutBytes(fingerprint);
    w.Put16(1);
    w.PutBytes("c");
    return *this;
  }
  Message& Trailer(uint8_t flags, std::vector<uint16_t> ports = {}, uint32_t check = 0) {
    // There are always four port slots; unused ones are zero and yield no candidate.
    ports.resize(4);
    for (uint16_t p : ports)
      w.Put16(p);
    w.Put8(0x33);
    w.Put8(flags);
    w.Put16Le(0xBEEF);
    w.Put32Le(check);
    return *this;
  }
  Message& Bytes(std::vector<uint8_t> b) {
    w.PutBytes(b.data(), b.size());
    return *this;
  }
  std::vector<uint8_t> bytes() { return w.bytes(); }
};

// The clock index takes bits 0 to 3, the name index bits 4 to 8 and the payload type starts at bit
// 9. Word(3, 0, 111) is therefore 3 + 111 * 512 = 56835. Nothing is masked, so an oversized value
// would spill into the next field.
uint32_t Word(uint32_t clock, uint32_t name, uint32_t pt, uint32_t bits = 0) {
  return clock | name << 4 | pt << 9 | bits;
}

// The session is set only when result is positive, so a test must assert the result before it
// dereferences session.
struct Decoded {
  int32_t result;
  QlvOfferInfo info;
  std::shared_ptr<SdpSession> session;
};

Decoded Decode(const std::vector<uint8_t>& bytes, uint8_t use_check_word = 0) {
  Decoded d;
  d.info.use_check_word = use_check_word;
  // The copy has exactly the length of the message, so a read past the end leaves the buffer
  // instead of landing in spare bytes.
  std::vector<uint8_t> exact(bytes);
  d.result = DecodeMiniSdp(exact.data(), exact.size(), &d.info);
  if (d.result > 0) {
    // Every message that decodes must also give SDP the parser accepts, so this check runs in each
    // test that uses Decode().
    auto parsed = ParseExact(d.info.sdp);
    EXPECT_TRUE(parsed.ok) << parsed.text << "\n" << d.info.sdp;
    d.session = parsed.session;
  }
  return d;
}

const std::vector<uint8_t> kV4 = {10, 0, 0, 1};

TEST(MiniSdpDecoderTest, AudioThenVideoWithNumberedMids) {
  auto m = Message()
               .Header(kMiniSdpFlagCandidate | kMiniSdpFlagSavpf, 0x2D, 4000, kV4)
               .Section(11, 0, {Word(3, 0, 111, 2u << 30)})
               .Section(22, 1, {Word(15, 4, 98), Word(15, 3, 96, kCodecWordNack)}, {{3, 2}, {4, 99}})
               .Strings()
               .Trailer(0, {4001, 4002})
               .bytes();
  Decoded d = Decode(m);
  ASSERT_EQ(d.result, static_cast<int32_t>(m.size()));
  EXPECT_NE(d.info.sdp.find("a=group:BUNDLE 0 1\r\n"), std::string::npos);
  // Mids follow section order here, so audio, written first, is 0 and video is 1.
  const SdpMedia& audio = *d.session->media.at("0");
  const SdpMedia& video = *d.session->media.at("1");
  EXPECT_EQ(audio.kind, kSdpAudio);
  EXPECT_EQ(video.kind, kSdpVideo);
  EXPECT_EQ(audio.protocol, "UDP/TLS/RTP/SAVPF");
  EXPECT_EQ(audio.direction, kSdpSendRecv);
  EXPECT_EQ(audio.setup, kSdpActpass);
  EXPECT_EQ(audio.codecs.at(111)->GetFmtp("stereo", ""), "1");  // Bit 22 clear.
  EXPECT_EQ(audio.codecs.at(111)->channels, 2);
  // Every video codec gets the fixed H.264 parameters, an H.265 one too.
  EXPECT_EQ(video.codecs.at(98)->name, "H265");
  EXPECT_EQ(video.codecs.at(98)->GetFmtp("profile-level-id", ""), "42e01f");
  EXPECT_EQ(video.codecs.at(98)->GetFmtp("packetization-mode", ""), "1");
  EXPECT_EQ(video.codecs.at(96)->rtcp_fbs, (std::set<std::string>{"nack"}));
  EXPECT_EQ(video.extmaps.size(), 1u);  // URI index 99 names nothing.
  // One candidate comes from the header port 4000 and two from the trailer ports 4001 and 4002.
  ASSERT_EQ(video.candidates.size(), 3u);
  EXPECT_EQ(video.candidates[0].address, "10.0.0.1");
  EXPECT_EQ(video.candidates[0].port, 4000);
  EXPECT_EQ(video.candidates[2].port, 4002);
  const SdpSsrc& ssrc = *video.ssrcs.at(0);
  EXPECT_EQ(ssrc.ssrc, 22u);
  EXPECT_EQ(ssrc.GetAttribute("cname"), "uf");
  EXPECT_NE(d.info.sdp.find("a=ssrc:22 msid:uf uf_video\r\n"), std::string::npos);
  EXPECT_EQ(ssrc.GetAttribute("mslabel"), "uf");
  EXPECT_EQ(ssrc.GetAttribute("label"), "uf_video");
  EXPECT_EQ(video.fingerprint_algorithm, "sha-256");
  EXPECT_EQ(video.fingerprint_value, "AA");
  EXPECT_EQ(d.info.stream_url, "webrtc://p");
  // Joined from the header address, the ufrag and the last of the strings.
  EXPECT_EQ(d.info.composite, "10.0.0.1:uf:c");
  EXPECT_EQ(d.info.transaction_id, 0x0102);
  EXPECT_EQ(d.info.header_flag, 0);
  EXPECT_EQ(d.info.trailer_tag, 0x33);
  EXPECT_EQ(d.info.trailer_word, 0xBEEF);
  // The value -1 means the trailer carried no optional field, which keeps it distinct from a
  // transmitted 0.
  EXPECT_EQ(d.info.optional_flag, -1);
}

TEST(MiniSdpDecoderTest, GoldenVideoMessageFromTheEncoder) {
  QlvOfferInfo in;
  in.sdp = ReadFixture("chromium_recvonly_h264_offer.sdp");
  std::string sdp = in.sdp;
  // Give the H.264 codec parameter sets (a Baseline SPS, level 3.0) and a frame size.
  size_t at = sdp.find("a=fmtp:102 ");
  ASSERT_NE(at, std::string::npos);
  // The offset 11 is the length of the searched text with its space, so the new parameters land in
  // front of the existing ones.
  sdp.insert(at + 11, "sprop-parameter-sets=Z0IAHpWoKA9puAgICBA=,aM48gA==;Width=640;Height=360;");
  in.sdp = sdp;
  in.optional_flag = 1;
  in.ext_string = "longer-than-8";
  in.ext_number = 77;
  std::vector<uint8_t> bytes(MINISDP_MAX_SIZE);
  int32_t n = EncodeMiniSdp(in, bytes.data(), bytes.size());
  ASSERT_GT(n, 0);
  // The buffer was allocated at the maximum size; without this cut the decoder would be handed
  // unused bytes behind the message.
  bytes.resize(n);
  Decoded d = Decode(bytes);
  ASSERT_EQ(d.result, n);
  EXPECT_EQ(d.info.optional_flag, 1);
  // Cut to 8 characters. The decoder rejects a longer extension string as malformed, so the cut
  // has to happen while encoding.
  EXPECT_EQ(d.info.ext_string, "longer-t");
  EXPECT_EQ(d.info.ext_number, 77u);
  const SdpMedia& video = *d.session->media.at("1");
  EXPECT_EQ(video.direction, kSdpRecvOnly);  // Not turned into sendonly by the data section.
  const SdpCodec& h264 = *video.codecs.at(102);
  EXPECT_EQ(h264.GetFmtp("sprop-parameter-sets", ""), "Z0IAHpWoKA9puAgICBA=,aM48gA==");
  // The profile comes from the carried SPS (profile_idc 66, constraints 0, level 30).
  EXPECT_EQ(h264.GetFmtp("profile-level-id", ""), "42001e");
  // The insert above named only payload type 102, yet 108 takes its profile from the same SPS.
  // Without a carried SPS the profile would be the fixed 42e01f seen in the first test.
  EXPECT_EQ(video.codecs.at(108)->GetFmtp("profile-level-id", ""), "42001e");
  EXPECT_EQ(h264.GetFmtp("Width", ""), "640");
  // The frame size reaches the AV1 codec as well, unlike the parameter sets checked next.
  EXPECT_EQ(video.codecs.at(45)->GetFmtp("Height", ""), "360");
  EXPECT_EQ(video.codecs.at(45)->GetFmtp("sprop-parameter-sets", "none"), "none");  // AV1.
  EXPECT_EQ(h264.rtx_payload_type, 103);
  EXPECT_EQ(video.codecs.at(103)->GetFmtp("apt", ""), "102");
}

TEST(MiniSdpDecoderTest, ExtensionEntries) {
  // Returns a fresh message up to the strings each time, so every case can add its own trailer and
  // extension bytes without inheriting earlier ones.
  auto base = [] {
    return Message()
        .Header(0, kMiniSdpHasVideo | kMiniSdpHasData)
        .Section(5, 1, {Word(15, 3, 96), Word(15, 7, 97), Word(15, 4, 100)})
        .Section(0, 2, {})
        .Strings();
  };
  // Unknown type 2 is skipped; the RTX group ends the value exactly; a 0.0.0.0 record adds nothing;
  // an H.265 group and a code of 2 or more ends the parameter-set value.
  auto m = base()
               .Trailer(kMiniSdpTrailerExtensions)
               .Bytes({5, 1, 0xAA,                                   // 5 entries, 1-byte list
                       5, 2, 1, 2, 3,                                // unknown type 2
                       10, 0, 1, 0, 0, 0, 9, 1, 97, 96,              // RTX kind 1: 97 -> 96
                       10, 1, 1, 0, 0, 0, 0, 0, 0x13, 0x88,          // tcp on 0.0.0.0
                       10, 6, 1, 0, 192, 168, 1, 2, 0x13, 0x89,      // udp 192.168.1.2:5001
                       12, 4, 1, 1, 'S', 1, 'P', 1, 'V', 2, 0, 0})   // H.265 sets, then code 2
               .bytes();
  // An entry's first byte is its whole length, counting itself and the type byte. The unknown
  // entry 5, 2, 1, 2, 3 can thus be stepped over without knowing its content, and the entries
  // behind it are still found.
  Decoded d = Decode(m);
  ASSERT_EQ(d.result, static_cast<int32_t>(m.size()));
  const SdpMedia& video = *d.session->media.at("0");
  // The RTX value holds the kind, a 32-bit SSRC of 9, a pair count of 1 and the pair 97, 96, which
  // links the two payload types in both directions.
  EXPECT_EQ(video.ssrcs.at(0)->fid_ssrc, 9u);
  EXPECT_EQ(video.codecs.at(97)->GetFmtp("apt", ""), "96");
  EXPECT_EQ(video.codecs.at(96)->rtx_payload_type, 97);
  ASSERT_EQ(video.candidates.size(), 1u);  // No header candidate (flag clear, address zero).
  EXPECT_EQ(video.candidates[0].address, "192.168.1.2");
  EXPECT_EQ(video.candidates[0].port, 5001);
  // The third string of the group arrives as the VPS. The group is marked as H.265, so it goes to
  // payload type 100 and leaves 96 without sets.
  EXPECT_EQ(video.codecs.at(100)->GetFmtp("sprop-vps", ""), "V");
  EXPECT_EQ(video.codecs.at(96)->GetFmtp("sprop-sps", "none"), "none");
  EXPECT_EQ(d.session->media.at("1")->kind, kSdpApplication);
  EXPECT_EQ(d.session->media.at("1")->direction, kSdpDirectionUnset);

  // Trailer flags 2: the 4 more bytes, and what follows them is not an extension block.
  auto flag2 = base().Trailer(kMiniSdpTrailerOptional).Bytes({1, 0, 0, 0, 9, 9, 9}).bytes();
  d = Decode(flag2);
  // The three trailing bytes are left unread, so the result is 3 less than the size.
  EXPECT_EQ(d.result, static_cast<int32_t>(flag2.size() - 3));
  EXPECT_EQ(d.info.optional_flag, 1);

  // Apart from the last case, which stops after the entry count, each block announces one entry
  // and an empty list, so parsing gets as far as the entry and fails on the fault named in what.
  struct Bad {
    const char* what;
    std::vector<uint8_t> ext;
  } bad[] = {
      {"entry shorter than 2", {1, 0, 1, 0}},
      {"entry past the end", {1, 0, 9, 5, 0}},
      {"RTX value of 3 bytes", {1, 0, 5, 0, 1, 0, 0}},
      {"RTX pairs past the value", {1, 0, 8, 0, 1, 0, 0, 0, 9, 2}},
      {"RTX leftover after a group", {1, 0, 10, 0, 1, 0, 0, 0, 9, 0, 1, 2}},
      {"candidate family 2", {1, 0, 8, 6, 1, 2, 1, 2, 3, 4}},
      {"candidate ports past the value", {1, 0, 8, 6, 1, 0, 1, 2, 3, 4}},
      {"parameter set past the value", {1, 0, 5, 4, 0, 5, 'x'}},
      {"frame size too short", {1, 0, 6, 5, 0, 0, 0, 1}},
      {"extension string over 8", {1, 0, 15, 7, 9, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0, 0,
                                  0}},
      {"block header past the end", {1}},
  };
  for (const auto& b : bad) {
    auto msg = base().Trailer(kMiniSdpTrailerExtensions).Bytes(b.ext).bytes();
    // A malformed extension block rejects the whole message, although everything in front of it is
    // valid.
    EXPECT_EQ(Decode(msg).result, kMiniSdpMalformed) << b.what;
  }
}

TEST(MiniSdpDecoderTest, ZeroAddressAddsNoCandidates) {
  auto m = Message()
               .Header(kMiniSdpFlagCandidate, kMiniSdpHasAudio, 4000, {0, 0, 0, 0})
               .Section(0, 0, {Word(3, 0, 111)})
               .Strings()
               .Trailer(0, {4001})
               .bytes();
  Decoded d = Decode(m);
  ASSERT_GT(d.result, 0);
  // The candidate flag is set and both ports are non-zero, so the zero address alone suppresses
  // the candidates. It still appears in the composite string.
  EXPECT_TRUE(d.session->media.at("0")->candidates.empty());
  EXPECT_EQ(d.info.composite, "0.0.0.0:uf:c");
}

TEST(MiniSdpDecoderTest, CheckWord) {
  auto m = Message()
               .Header(0, kMiniSdpHasAudio)
               .Section(0, 0, {Word(3, 0, 111)})
               .Strings()
               .Trailer(0)
               .bytes();
  EXPECT_GT(Decode(m, 0).result, 0);  // Wrong (zero) check word, not verified.
  EXPECT_EQ(Decode(m, 1).result, kMiniSdpBadCheckWord);
  // The fold covers everything except the check word itself, which is the last 4 bytes because
  // this message has no extensions. It is stored low byte first, as Trailer() writes it.
  uint32_t fold = XorFold32(m.data(), m.size() - 4);
  for (int i = 0; i < 4; ++i)
    m[m.size() - 4 + i] = static_cast<uint8_t>(fold >> (8 * i));
  EXPECT_EQ(Decode(m, 1).result, static_cast<int32_t>(m.size()));
}

TEST(MiniSdpDecoderTest, ShortFormAndBareHeader) {
  QlvOfferInfo in;
  in.type = 2;
  in.stream_url = "webrtc://live/x";
  std::vector<uint8_t> bytes(100);
  int32_t n = EncodeMiniSdp(in, bytes.data(), bytes.size());
  ASSERT_GT(n, 0);
  bytes.resize(n);
  Decoded d = Decode(bytes);
  ASSERT_EQ(d.result, n);
  EXPECT_EQ(d.info.stream_url, "webrtc://live/x");
  EXPECT_TRUE(d.session->media.empty());
  EXPECT_EQ(d.info.header_flag, 0);
  EXPECT_EQ(d.info.aac_blocks, 0);

  // Header() also writes 29 bytes, so this cut leaves no room for anything after a header of that
  // size.
  EXPECT_EQ(Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 29)).result,
            kMiniSdpMalformed);
  EXPECT_TRUE(IsMiniSdp(bytes.data(), 4));
  // Three bytes cannot hold the 4-byte magic, so the answer is false even though they match its
  // start.
  EXPECT_FALSE(IsMiniSdp(bytes.data(), 3));
  bytes[0] = 0xFE;
  EXPECT_FALSE(IsMiniSdp(bytes.data(), bytes.size()));
}

TEST(MiniSdpDecoderTest, RejectsTwoSectionsOfOneKind) {
  auto m = Message()
               .Header(kMiniSdpFlagKindMids, kMiniSdpHasVideo | kMiniSdpHasAudio)
               .Section(1, 1, {Word(15, 3, 96)})
               .Section(2, 1, {Word(15, 3, 97)})
               .Strings()
               .Trailer(0)
               .bytes();
  // The flags announce two sections and two are present, so it is the repeated video kind that
  // gets the message rejected.
  EXPECT_EQ(Decode(m).result, kMiniSdpMalformed);
  auto kind3 = Message().Header(0, kMiniSdpHasVideo).Section(1, 3, {}).Strings().Trailer(0).bytes();
  // Kinds 0, 1 and 2 are audio, video and data in these tests; 3 is not accepted.
  EXPECT_EQ(Decode(kind3).result, kMiniSdpMalformed);
}

TEST(MiniSdpDecoderTest, AacBlocks) {
  // Built by hand because this codec word is followed by a block of its own, which Section() has
  // no way to write between the words and the extmap count.
  MiniSdpByteWriter aac;
  aac.Put32Le(Word(4, 1, 100));  // MP4A-LATM 44100
  aac.Put8(2);
  aac.Put8(4);
  aac.Put16Le(0x0005);  // PS-enabled, stereo
  aac.PutBytes("4002");
  auto m = Message().Header(0, kMiniSdpHasAudio).bytes();
  MiniSdpByteWriter section;
  // Audio is kind 0, and one codec word gives a count byte of 4; the bytes of the AAC block are
  // not included in that count.
  section.Put32(0), section.Put32(0), section.Put8(0 | 1 << 2);
  section.PutBytes(aac.bytes().data(), aac.size());
  section.Put8(0);
  m.insert(m.end(), section.bytes().begin(), section.bytes().end());
  auto tail = Message().Strings().Trailer(0).bytes();
  m.insert(m.end(), tail.begin(), tail.end());
  Decoded d = Decode(m);
  ASSERT_GT(d.result, 0);
  const SdpCodec& c = *d.session->media.at("0")->codecs.at(100);
  // Comparing the whole map also catches any extra parameter, not just a wrong value.
  EXPECT_EQ(c.fmtp, (std::map<std::string, std::string>{{"PS-enabled", "1"},
                                                        {"SBR-enabled", "0"},
                                                        {"config", "4002"},
                                                        {"cpresent", "0"},
                                                        {"object", "2"},
                                                        {"stereo", "1"}}));
}

TEST(MiniSdpDecoderTest, TruncatedAndDamagedMessagesAreReadSafely) {
  QlvOfferInfo in;
  in.sdp = ReadFixture("chromium_sendrecv_offer.sdp");
  in.optional_flag = 0;
  in.ext_string = "x";
  std::vector<uint8_t> bytes(MINISDP_MAX_SIZE);
  int32_t n = EncodeMiniSdp(in, bytes.data(), bytes.size());
  ASSERT_GT(n, 0);
  bytes.resize(n);
  // Tries every length from 0 up to one byte short of the full message, so each field gets cut at
  // each of its bytes.
  for (size_t len = 0; len < bytes.size(); ++len) {
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + len);
    QlvOfferInfo info;
    int32_t r = DecodeMiniSdp(prefix.data(), prefix.size(), &info);
    // A prefix may end on an extension-entry boundary, which reads as a shorter block.
    EXPECT_TRUE(r == kMiniSdpMalformed || r == static_cast<int32_t>(len)) << len << " " << r;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    // One of these values may equal the original byte, in which case the message is intact and
    // decodes to its full size, so success has to be allowed.
    for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> damaged(bytes);
      damaged[i] = v;
      QlvOfferInfo info;
      // Calls the decoder directly because Decode() also requires the SDP to parse, which an
      // altered byte need not allow. The only demand is that no more bytes are reported than were
      // given.
      int32_t r = DecodeMiniSdp(damaged.data(), damaged.size(), &info);
      EXPECT_LE(r, static_cast<int32_t>(damaged.size()));
    }
  }
}

}  // namespace
}  // namespace webrtc
