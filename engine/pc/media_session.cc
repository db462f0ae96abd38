/*
 * Turns a list of wanted sections and keys into SDP offers and answers. An offer walks the local
 * options and lists local codecs and extensions; an answer walks the remote offer, looks up the
 * local options by mid and keeps what both sides share, under the offer's numbers. Both paths fill
 * accepted RTP sections through FillRtp, data sections through FillData, and put the same
 * transport on each through AddTransport. The factory methods keep no state between calls, so
 * whatever must survive a renegotiation, such as the DTLS role or the session version, comes in
 * through the options.
 */
#include "engine/pc/media_session.h"

#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/media/engine/payload_type_mapper.h"
#include "engine/media/engine/video_media_channel.h"
#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "engine/rtc_base/field_trial.h"

namespace cricket {

// NegotiateExtensions asks this for video sections, so an answer takes these URIs from an offer
// whether or not the local extension list names them.
bool RtpExtension::IsSupportedForVideo(const std::string& uri) {
  return uri == webrtc::kSliUri || uri == webrtc::kDecodingTimestampUri || uri == webrtc::kVideoCompositionTimeUri;
}

}  // namespace cricket

namespace webrtc {
namespace {

using cricket::Codec;
using cricket::MediaDirection;
using cricket::MediaSection;
using cricket::SessionDescription;

constexpr char kRtpDtlsProfile[] = "UDP/TLS/RTP/SAVPF";
constexpr char kRtpSdesProfile[] = "RTP/SAVPF";
constexpr char kRtpPlainProfile[] = "RTP/AVPF";
constexpr char kSctpProfile[] = "UDP/DTLS/SCTP";
// SCTP straight on ICE, its packets encrypted with the SDES keys (no DTLS to carry it).
constexpr char kSctpSdesProfile[] = "SCTP";

// Shared by the generated video, RTX and FEC entries. Zero channels means the count does not
// apply, and CodecsMatch reads it as one.
Codec MakeCodec(int id, const char* name, int clockrate, int channels,
                std::vector<std::pair<std::string, std::string>> params = {},
                std::vector<std::string> feedback = {}) {
  Codec c;
  c.id = id;
  c.name = name;
  c.clockrate = clockrate;
  c.channels = channels;
  c.params = std::move(params);
  c.feedback = std::move(feedback);
  return c;
}

Codec Rtx(int id, int apt) { return MakeCodec(id, "rtx", 90000, 0, {{"apt", std::to_string(apt)}}); }

const std::vector<std::string>& VideoFeedback() {
  static const std::vector<std::string> fb = {"goog-remb", "transport-cc", "ccm fir", "nack", "nack pli"};
  return fb;
}

// The profile of RFC 6184 profile-level-id (profile_idc and profile-iop), as the profile names go.
int H264Profile(const Codec& c) {
  // A missing profile-level-id counts as 42000a: profile_idc 0x42 with no constraint flags, so 2
  // (baseline) below.
  std::string id = c.GetParam("profile-level-id").value_or("42000a");
  unsigned value = 0;
  // Exactly six hex digits are accepted; other text gives -1, which equals none of the profile
  // numbers below.
  if (id.size() != 6 || std::from_chars(id.data(), id.data() + 6, value, 16).ptr != id.data() + 6) return -1;
  // The top byte is profile_idc, the middle one the constraint flags, and the level byte is left
  // out, so levels never prevent a match. 42e01f gives idc 0x42 and iop 0xe0, hence 1; 640c1f
  // gives 0x64 and 0x0c, hence 5; 4d001f gives 3.
  unsigned idc = value >> 16, iop = (value >> 8) & 0xff;
  switch (idc) {
    case 0x42: return (iop & 0x40) ? 1 : 2;   // constrained baseline : baseline
    case 0x4d: return (iop & 0x80) ? 1 : 3;   // constrained baseline : main
    case 0x58: return (iop & 0xc0) == 0xc0 ? 1 : (iop & 0x80) ? 2 : 4;
    case 0x64: return (iop & 0x0c) == 0x0c ? 5 : 6;  // constrained high : high
    case 0xf4: return 7;                              // predictive high 4:4:4
    // Unlisted values of profile_idc land at 100 or above, so each matches only itself and cannot
    // collide with the numbers 1 to 7.
    default: return static_cast<int>(idc) + 100;
  }
}

bool IsRtxLike(const Codec& c) { return c.Is("rtx"); }

// Null means the local side has no section for this mid, which CreateAnswer turns into a
// rejection. The first entry wins if a mid is repeated.
const MediaDescriptionOptions* FindOptions(const MediaSessionOptions& o, const std::string& mid) {
  for (const auto& s : o.sections)
    if (s.mid == mid) return &s;
  return nullptr;
}

void AddSender(const MediaDescriptionOptions& opt, MediaSection* m) {
  // The direction tested is the one FillRtp was given. In an answer that is already narrowed by
  // the offer, so a peer that will not receive gets no SSRCs or msids.
  if (!opt.sender || !cricket::DirectionHasSend(opt.direction)) return;
  const MediaSenderOptions& s = *opt.sender;
  // "-" stands for a track that belongs to no stream. The section's msids name every stream, while
  // the msid on each SSRC can name just the first.
  std::string stream = s.stream_ids.empty() ? "-" : s.stream_ids[0];
  for (const auto& id : s.stream_ids) m->msids.push_back({id, s.track_id});
  if (s.stream_ids.empty()) m->msids.push_back({"-", s.track_id});
  // FID ties a media SSRC to its retransmission SSRC, primary first. With ssrc 1000 and rtx_ssrc
  // 2000 the group is {1000, 2000}, and the loop below writes a cname and an msid for both; with
  // rtx_ssrc 0 there is no group and the loop skips the zero.
  if (s.rtx_ssrc) m->ssrc_groups.push_back({"FID", {s.ssrc, s.rtx_ssrc}});
  for (uint32_t ssrc : {s.ssrc, s.rtx_ssrc}) {
    if (!ssrc) continue;
    m->ssrcs.push_back({ssrc, "cname", s.cname});
    m->ssrcs.push_back({ssrc, "msid", stream + " " + s.track_id});
  }
}

void AddTransport(const MediaSessionOptions& o, const std::string& setup, MediaSection* m) {
  m->transport = o.transport;
  // The role passed in matters for DTLS alone; for the other key exchanges it is blanked here, so
  // callers need not check first.
  m->transport.setup = o.key_exchange == KeyExchange::kDtls ? setup : "";
  // A fingerprint on an RTP section would announce DTLS keys that SDES or plain RTP does not use.
  if (o.key_exchange != KeyExchange::kDtls && !m->IsData()) {
    m->transport.fingerprint.clear();
    m->transport.fingerprint_algorithm.clear();
  }
  m->candidates = o.candidates;
  m->connection = "IN IP4 0.0.0.0";
  // The first candidate doubles as the default destination in the port and connection lines. A
  // colon in its address marks IPv6. Without candidates the port keeps the section's initial value
  // and the connection stays 0.0.0.0.
  if (!o.candidates.empty()) {
    m->port = o.candidates.front().port;
    m->connection = std::string("IN ") + (o.candidates.front().address.find(':') != std::string::npos ? "IP6 " : "IP4 ") +
                    o.candidates.front().address;
  }
  m->rtcp = "9 IN IP4 0.0.0.0";
}

std::vector<cricket::CryptoParams> SdesFor(const MediaSessionOptions& o) { return o.cryptos; }

void FillRtp(const MediaDescriptionOptions& opt, const MediaSessionOptions& o, const std::vector<Codec>& codecs,
             const std::vector<cricket::RtpExtension>& exts, MediaSection* m) {
  // CreateAnswer writes the offer's own protocol string over this afterwards, and the offered
  // rtcp_rsize over the one set below.
  m->protocol = o.key_exchange == KeyExchange::kDtls   ? kRtpDtlsProfile
                : o.key_exchange == KeyExchange::kSdes ? kRtpSdesProfile
                                                        : kRtpPlainProfile;
  m->codecs = codecs;
  // The format list has to name the same payload numbers as the codecs. An answer arrives here
  // with the offer's formats already copied in, so they are cleared first.
  m->formats.clear();
  for (const auto& c : codecs) m->formats.push_back(std::to_string(c.id));
  m->extensions = exts;
  m->direction = opt.direction;
  m->rtcp_mux = true;
  m->rtcp_rsize = true;
  if (o.key_exchange == KeyExchange::kSdes) m->cryptos = SdesFor(o);
  AddSender(opt, m);
}

void FillData(const MediaSessionOptions& o, MediaSection* m, const std::string& protocol,
              const std::vector<std::string>& formats) {
  m->protocol = protocol;
  m->formats = formats;
  // These protocols use the sctp-port and max-message-size attributes. Any other string gets the
  // older sctpmap form, which with the default port reads "5000 webrtc-datachannel 1024".
  if (protocol == kSctpProfile || protocol == "TCP/DTLS/SCTP" || protocol == kSctpSdesProfile) {
    m->sctp_port = o.sctp_port;
    m->max_message_size = o.max_message_size;
  } else {
    m->sctpmap = std::to_string(o.sctp_port) + " webrtc-datachannel 1024";
  }
}

// The offered codecs we support, in the offer's order and with its numbers (RFC 8829 5.3.1).
std::vector<Codec> NegotiateCodecs(const std::vector<Codec>& offered, const std::vector<Codec>& local) {
  // Works in three steps: pick the matching codecs, sort them by local preference, then put each
  // RTX back behind its codec. If the offer has H264 96, rtx 97, H265 98 and rtx 99 and we prefer
  // H265, the list goes from 96, 98 to 98, 96 and ends as 98, 99, 96, 97.
  std::vector<Codec> out;
  for (const auto& oc : offered) {
    if (IsRtxLike(oc)) continue;
    auto it = std::find_if(local.begin(), local.end(), [&](const Codec& l) { return CodecsMatch(oc, l); });
    if (it == local.end()) continue;
    Codec c = oc;
    // A feedback type stays only if both sides list it for this codec, in the offer's order.
    c.feedback.clear();
    for (const auto& fb : oc.feedback)
      if (std::find(it->feedback.begin(), it->feedback.end(), fb) != it->feedback.end()) c.feedback.push_back(fb);
    out.push_back(std::move(c));
  }
  // The peer sends the first codec of the answer: list them in our order of preference (JSEP
  // 5.3.1), still under the offer's payload numbers.
  auto rank = [&](const Codec& c) {
    // The rank is the index of the first local match. Every entry of out was matched above, so the
    // search always finds one, and the stable sort leaves equal ranks in the offer's order.
    auto it = std::find_if(local.begin(), local.end(), [&](const Codec& l) { return CodecsMatch(c, l); });
    return it - local.begin();
  };
  std::stable_sort(out.begin(), out.end(), [&](const Codec& a, const Codec& b) { return rank(a) < rank(b); });
  bool local_has_rtx = std::any_of(local.begin(), local.end(), IsRtxLike);
  for (const auto& oc : offered) {
    if (!IsRtxLike(oc) || !local_has_rtx) continue;
    // A missing or unreadable apt leaves -1, so the RTX finds no codec and is dropped, as is one
    // whose codec was not accepted.
    int apt = -1;
    if (auto a = oc.GetParam("apt")) std::from_chars(a->data(), a->data() + a->size(), apt);
    if (std::any_of(out.begin(), out.end(), [&](const Codec& c) { return c.id == apt && !IsRtxLike(c); })) {
      // Keep the RTX right after its codec, as the offer lists them.
      auto pos = std::find_if(out.begin(), out.end(), [&](const Codec& c) { return c.id == apt; });
      out.insert(pos + 1, oc);
    }
  }
  return out;
}

std::vector<cricket::RtpExtension> NegotiateExtensions(const std::vector<cricket::RtpExtension>& offered,
                                                       const std::vector<cricket::RtpExtension>& local,
                                                       bool video) {
  std::vector<cricket::RtpExtension> out;
  // Matching is by URI alone and the offered entry is copied whole, so the answer uses the offer's
  // ids and not the local ones.
  for (const auto& e : offered)
    if (std::any_of(local.begin(), local.end(), [&](const auto& l) { return l.uri == e.uri; }) ||
        (video && cricket::RtpExtension::IsSupportedForVideo(e.uri))) {
      out.push_back(e);
    }
  return out;
}

// The media engine's own codecs when the options carry them, else the defaults.
std::vector<Codec> LocalVideoCodecs(const MediaSessionOptions& o) {
  return o.video_codecs.empty() ? MediaSessionDescriptionFactory::DefaultVideoCodecs() : o.video_codecs;
}

bool IsSupportedSdesSuite(const std::string& s) {
  return s == "AES_CM_128_HMAC_SHA1_80" || s == "AES_CM_128_HMAC_SHA1_32";
}

}  // namespace

bool H264CodecsMatch(const Codec& a, const Codec& b) {
  // A profile-level-id that is absent still has a profile here, the default that H264Profile
  // assumes.
  if (H264Profile(a) != H264Profile(b)) return false;
  return a.GetParam("packetization-mode").value_or("0") == b.GetParam("packetization-mode").value_or("0");
}

bool CodecsMatch(const Codec& a, const Codec& b) {
  if (strcasecmp(a.name.c_str(), b.name.c_str()) != 0 || a.clockrate != b.clockrate) return false;
  // An absent channel count means one, so PCMU/8000 and PCMU/8000/1 match, while opus/48000 and
  // opus/48000/2 do not. Entries with the 90000 video clock skip the channel test.
  int ca = a.channels ? a.channels : 1, cb = b.channels ? b.channels : 1;
  if (a.clockrate != 90000 && ca != cb) return false;
  if (a.Is("H264")) return H264CodecsMatch(a, b);
  return true;
}

std::vector<Codec> MediaSessionDescriptionFactory::DefaultAudioCodecs() {
  auto send = CreateBuiltinAudioEncoderFactory()->GetSupportedEncoders();
  // G.722 is made on request only, but the room's codec setting can ask for it: keep offering it.
  send.insert(send.begin() + (send.empty() ? 0 : 1), AudioCodecSpec{SdpAudioFormat("G722", 8000, 1), AudioCodecInfo{}});
  return AudioCodecsForSpecs(send, CreateBuiltinAudioDecoderFactory()->GetSupportedDecoders());
}

std::vector<Codec> MediaSessionDescriptionFactory::AudioCodecsForSpecs(const std::vector<AudioCodecSpec>& send,
                                                                       const std::vector<AudioCodecSpec>& receive) {
  // One mapper serves the whole list, so the send and receive formats are numbered together.
  cricket::PayloadTypeMapper mapper;
  std::vector<Codec> out;
  auto add = [&](const SdpAudioFormat& format) {
    auto codec = mapper.ToAudioCodec(format);
    // Formats the mapper cannot number are left out, and a number already taken is not added
    // again. A decoder format that maps to the same number as an encoder format therefore keeps
    // its earlier, sendable place.
    if (!codec) return;
    if (std::any_of(out.begin(), out.end(), [&](const Codec& c) { return c.id == codec->id; })) return;
    if (codec->Is("opus")) codec->feedback = {"transport-cc"};
    out.push_back(std::move(*codec));
  };
  // What we can send first, then what we can only receive.
  for (const auto& spec : send) add(spec.format);
  for (const auto& spec : receive) add(spec.format);
  add(SdpAudioFormat("telephone-event", 8000, 1));
  return out;
}

std::vector<Codec> MediaSessionDescriptionFactory::DefaultVideoCodecs() {
  // The order of the list returned below is the order of preference: it sets the offer's codec
  // order and, through NegotiateCodecs, the answer's.
  const std::map<std::string, std::string> high = {
      {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}, {"profile-level-id", "640c1f"}};
  const std::map<std::string, std::string> baseline = {
      {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}, {"profile-level-id", "42e01f"}};
  // Plain Baseline and Main, as browsers send them; a constrained-baseline stream serves them too.
  const std::map<std::string, std::string> plainBaseline = {
      {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}, {"profile-level-id", "42001f"}};
  const std::map<std::string, std::string> main = {
      {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}, {"profile-level-id", "4d001f"}};
  // As the decoder factory lists them: its H263 entry carries the H.264 baseline parameters.
  return VideoCodecsForFormats({{"H264", high}, {"H264", baseline}, {"H265", {}}, {"H263", baseline}, {"JPEG", {}},
                                {"H264", plainBaseline}, {"H264", main}});
}

std::vector<Codec> MediaSessionDescriptionFactory::VideoCodecsForFormats(const std::vector<SdpVideoFormat>& formats) {
  // Numbers the audio sections may use: a bundled payload type names one codec only.
  static const std::set<int> kAudioPayloadTypes = {98, 102, 103, 104, 105, 106, 110, 111, 112,
                                                   113, 114, 115, 116, 117, 126};
  // The pool runs from 96 to 127 without the audio numbers, which leaves 17. If the channel
  // receives all the default formats, they take 96/97, 99/100, 101/107, 108/109, JPEG 26 with RTX
  // 118, then 119/120 and 121/122.
  int next = 96;
  auto take = [&]() -> std::optional<int> {
    while (next <= 127 && kAudioPayloadTypes.count(next)) ++next;
    if (next > 127) return std::nullopt;
    return next++;
  };
  std::vector<Codec> out;
  for (const auto& f : formats) {
    if (!cricket::VideoMediaChannel::ReceivesCodec(f.name)) continue;
    // The test looks only at the new format's parameters: it is a repeat when an earlier codec of
    // that name has them all with the same values. A format without parameters thus repeats any
    // earlier one of its name.
    if (std::any_of(out.begin(), out.end(), [&](const Codec& c) {
          return c.name == f.name && std::all_of(f.parameters.begin(), f.parameters.end(), [&](const auto& p) {
                   return c.GetParam(p.first) == p.second;
                 });
        })) {
      continue;  // the same format twice
    }
    // JPEG keeps its static number (RFC 3551).
    auto pt = strcasecmp(f.name.c_str(), "JPEG") == 0 ? std::optional<int>(26) : take();
    auto rtx = take();
    // A codec is listed only together with its RTX, so when the pool cannot supply both numbers
    // the list ends here.
    if (!pt || !rtx) break;
    out.push_back(MakeCodec(*pt, f.name.c_str(), 90000, 0,
                            std::vector<std::pair<std::string, std::string>>(f.parameters.begin(), f.parameters.end()),
                            VideoFeedback()));
    out.push_back(Rtx(*rtx, *pt));
  }
  // Offered so that a FEC stream can be negotiated; received packets of it are ignored.
  if (field_trial::IsEnabled("WebRTC-FlexFEC-03-Advertised")) {
    // 35 lies outside the pool above, so this entry fits even when the pool is used up, and it has
    // no RTX of its own.
    out.push_back(MakeCodec(35, "flexfec-03", 90000, 0, {{"repair-window", "10000000"}}, {"transport-cc"}));
  }
  return out;
}

std::vector<cricket::RtpExtension> MediaSessionDescriptionFactory::DefaultAudioExtensions() {
  // Sections in one bundle share a transport, so an id must mean the same URI in all of them: 2, 3
  // and 4 are the same in the video list, and the remaining ids appear in one list only. All stay
  // within 1 to 14, the range of the one-byte header form.
  return {{1, "urn:ietf:params:rtp-hdrext:ssrc-audio-level", "", ""},
          {2, "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time", "", ""},
          {3, "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01", "", ""},
          {4, "urn:ietf:params:rtp-hdrext:sdes:mid", "", ""}};
}

std::vector<cricket::RtpExtension> MediaSessionDescriptionFactory::DefaultVideoExtensions() {
  return {{14, "urn:ietf:params:rtp-hdrext:toffset", "", ""},
          {2, "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time", "", ""},
          {13, "urn:3gpp:video-orientation", "", ""},
          {3, "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01", "", ""},
          {5, "http://www.webrtc.org/experiments/rtp-hdrext/playout-delay", "", ""},
          {4, "urn:ietf:params:rtp-hdrext:sdes:mid", "", ""}};
}

SessionDescription MediaSessionDescriptionFactory::CreateOffer(const MediaSessionOptions& o) {
  SessionDescription d;
  d.session_id = o.session_id;
  d.session_version = o.session_version;
  d.extmap_allow_mixed = true;
  d.has_msid_semantic = true;
  cricket::ContentGroup bundle{"BUNDLE", {}};
  // Sections come out in the order of the options, stopped ones included, since offer and answer
  // pair m= sections by position. Callers must keep that order in later offers.
  for (const auto& opt : o.sections) {
    MediaSection m;
    m.media = opt.media;
    m.mid = opt.mid;
    // No "trickle" in ice-options: every candidate is in the description, none come later.
    AddTransport(o, "actpass", &m);
    if (opt.media == "application") {
      FillData(o, &m, o.key_exchange == KeyExchange::kSdes ? kSctpSdesProfile : kSctpProfile, {"webrtc-datachannel"});
    } else {
      bool audio = opt.media == "audio";
      FillRtp(opt, o,
              opt.codec_preferences.empty() ? (audio ? DefaultAudioCodecs() : LocalVideoCodecs(o))
                                            : opt.codec_preferences,
              audio ? DefaultAudioExtensions() : DefaultVideoExtensions(), &m);
    }
    if (opt.stopped) {
      // Port 0 marks the section as rejected. It also stays out of the bundle group, which must
      // name only usable sections.
      m.port = 0;
      m.candidates.clear();
    } else {
      bundle.mids.push_back(opt.mid);
    }
    d.sections.push_back(std::move(m));
  }
  if (!bundle.mids.empty()) d.groups.push_back(bundle);
  return d;
}

std::optional<SessionDescription> MediaSessionDescriptionFactory::CreateAnswer(const SessionDescription& offer,
                                                                             const MediaSessionOptions& o,
                                                                             std::string* error) {
  SessionDescription d;
  d.session_id = o.session_id;
  d.session_version = o.session_version;
  d.extmap_allow_mixed = offer.extmap_allow_mixed;
  d.has_msid_semantic = true;
  const cricket::ContentGroup* offered_bundle = offer.GetGroup("BUNDLE");
  cricket::ContentGroup bundle{"BUNDLE", {}};
  // Each offered section yields exactly one answer section, in the same place. The checks below
  // only set reject, and the decision is carried out once, after them.
  for (const auto& om : offer.sections) {
    MediaSection m;
    m.media = om.media;
    m.mid = om.mid;
    m.protocol = om.protocol;
    m.formats = om.formats;
    m.extmap_allow_mixed = om.extmap_allow_mixed;
    const MediaDescriptionOptions* opt = FindOptions(o, om.mid);
    bool reject = !opt || opt->stopped || om.rejected();
    cricket::TransportInfo ot = offer.EffectiveTransport(om);
    std::string setup;
    // DTLS needs the peer's fingerprint, so a section whose effective transport has none is
    // rejected.
    if (o.key_exchange == KeyExchange::kDtls || (om.IsData() && o.key_exchange != KeyExchange::kSdes)) {
      if (ot.fingerprint.empty()) {
        reject = true;
      }
      // A role fixed earlier wins. Otherwise an offer of "active" is answered "passive", and
      // "actpass" or "passive" is answered "active", so that exactly one side starts the
      // handshake.
      setup = o.answer_setup ? *o.answer_setup : ot.setup == "active" ? "passive" : "active";
    }
    if (!reject && om.IsRtp()) {
      // The offered profile must fit the local key exchange; there is no falling back from DTLS to
      // SDES or from SDES to plain RTP.
      bool sdes = om.protocol == kRtpSdesProfile || om.protocol == "RTP/SAVP";
      bool plain = om.protocol == kRtpPlainProfile || om.protocol == "RTP/AVP";
      bool dtls = om.protocol.find("TLS/RTP") != std::string::npos || om.protocol == "UDP/TLS/RTP/SAVP";
      if ((o.key_exchange == KeyExchange::kDtls && !dtls) || (o.key_exchange == KeyExchange::kSdes && !sdes) ||
          (o.key_exchange == KeyExchange::kNone && !plain)) {
        reject = true;
      }
    }
    if (!reject && om.IsRtp()) {
      bool audio = om.media == "audio";
      auto codecs = NegotiateCodecs(om.codecs, opt->codec_preferences.empty()
                                                   ? (audio ? DefaultAudioCodecs() : LocalVideoCodecs(o))
                                                   : opt->codec_preferences);
      if (codecs.empty()) reject = true;
      MediaDescriptionOptions local = *opt;
      // We send only if the peer receives, and the reverse. An offer of sendonly against a local
      // sendrecv gives recvonly, and AddSender then writes no SSRCs.
      local.direction = cricket::MakeDirection(
          cricket::DirectionHasSend(opt->direction) && cricket::DirectionHasRecv(om.GetDirection()),
          cricket::DirectionHasRecv(opt->direction) && cricket::DirectionHasSend(om.GetDirection()));
      std::string protocol = om.protocol;
      // A copy for this section, because the chosen key replaces the list and the next section
      // must see all the local keys again.
      MediaSessionOptions with_keys = o;
      if (o.key_exchange == KeyExchange::kSdes) {
        // RFC 4568 7.1.2: answer the first offered suite we support, under the offer's tag.
        with_keys.cryptos.clear();
        for (const auto& oc : om.cryptos) {
          if (!IsSupportedSdesSuite(oc.crypto_suite)) continue;
          for (const auto& mine : o.cryptos) {
            if (mine.crypto_suite != oc.crypto_suite) continue;
            // The key is ours and only the tag is the offer's. If tag 1 names an unsupported suite
            // and tag 2 a suite we have a key for, the answer holds one line with tag 2.
            cricket::CryptoParams c = mine;
            c.tag = oc.tag;
            with_keys.cryptos.push_back(c);
            break;
          }
          if (!with_keys.cryptos.empty()) break;
        }
        if (with_keys.cryptos.empty()) reject = true;
      }
      if (!reject) {
        FillRtp(local, with_keys, codecs,
                NegotiateExtensions(om.extensions, audio ? DefaultAudioExtensions() : DefaultVideoExtensions(), !audio), &m);
        // The answer must repeat the offered profile string, for example RTP/SAVP where FillRtp
        // would write RTP/SAVPF.
        m.protocol = protocol;
        m.rtcp_rsize = om.rtcp_rsize;
        if (!om.rtcp_mux) reject = true;  // we only do rtcp-mux
      }
    } else if (!reject && om.IsData()) {
      // SCTP runs over DTLS, or over ICE with SDES keys; unencrypted there is none.
      if (o.key_exchange == KeyExchange::kNone) reject = true;
      if (o.key_exchange == KeyExchange::kSdes && om.protocol.find("DTLS") != std::string::npos) reject = true;
      if (!om.sctp_port && om.sctpmap.empty() && om.formats.empty()) reject = true;
      FillData(o, &m, om.protocol, om.formats);
      // The smaller limit counts: 65536 offered against our default of 262144 gives 65536.
      if (om.max_message_size) m.max_message_size = std::min(*om.max_message_size, o.max_message_size);
    } else if (!reject) {
      reject = true;  // an unknown media type
    }
    if (reject) {
      // Built afresh, so that nothing the accepting steps already put into m, such as keys or
      // SSRCs, reaches a rejected section.
      MediaSection r;
      r.media = om.media;
      r.mid = om.mid;
      r.port = 0;
      r.protocol = om.protocol;
      r.formats = om.formats;
      // An m= line needs at least one format, even when the section is refused.
      if (r.formats.empty()) r.formats.push_back("0");
      if (om.IsRtp()) {
        r.codecs = om.codecs;  // keep the formats line matching
        for (auto& c : r.codecs) {
          c.params.clear();
          c.feedback.clear();
        }
      }
      r.direction = MediaDirection::kInactive;
      d.sections.push_back(std::move(r));
      continue;
    }
    // Done only for accepted sections, because it may set a nonzero port and adds candidates.
    AddTransport(o, setup, &m);
    // An answer may bundle only mids that the offer bundled.
    if (offered_bundle &&
        std::find(offered_bundle->mids.begin(), offered_bundle->mids.end(), om.mid) != offered_bundle->mids.end())
      bundle.mids.push_back(om.mid);
    d.sections.push_back(std::move(m));
  }
  if (!bundle.mids.empty()) d.groups.push_back(bundle);
  bool any = std::any_of(d.sections.begin(), d.sections.end(), [](const MediaSection& m) { return m.port != 0; });
  // An offer that rejects every section itself is answered in kind.
  const bool offered = std::any_of(offer.sections.begin(), offer.sections.end(),
                                   [](const MediaSection& m) { return !m.rejected(); });
  // Failure means that the offer had a usable section and none was accepted. An offer with no
  // sections, or with rejected ones only, still gets an answer.
  if (!any && offered) {
    if (error) *error = "No section of the offer could be accepted";
    return std::nullopt;
  }
  return d;
}

}  // namespace webrtc
