/*
 * Turns a publisher's offer into an answer plus the tracks to forward, and turns such tracks into
 * offers for subscribers. AnswerPublisher picks the codecs of each section and records them in
 * PublishedTrack; MapPayloadTypes fits codecs into one connection's numbering, and OfferSubscriber
 * writes sections from streams that carry codecs and SSRCs. FillTransport gives the accepted
 * sections the same local transport, and Reject closes the others while keeping their place. No
 * state is kept here: the numbering of a connection lives in the `used` map its caller passes in.
 */
#include "server/media/RoomdSdp.h"

#include <algorithm>
#include <cctype>

#include <openssl/evp.h>

namespace roomd {

namespace {

bool IsRtx(const cricket::Codec& c) { return c.Is("rtx"); }

// The payload type an RTX codec retransmits. stoi throws on text that is no number or is out of
// range, and both count as no apt.
std::optional<int> Apt(const cricket::Codec& c) {
  auto apt = c.GetParam("apt");
  if (!apt) return std::nullopt;
  try {
    return std::stoi(*apt);
  } catch (...) {
    return std::nullopt;
  }
}

// Keeps only the feedback kinds that RoomdRtcp::Feedback recognises. Whatever else was offered is
// left out of the answer, so it isn't negotiated.
std::vector<std::string> KeptFeedback(const cricket::Codec& c, bool video) {
  std::vector<std::string> out;
  if (!video) return out;
  for (const auto& f : c.feedback) {
    if (f == "nack" || f == "nack pli" || f == "ccm fir") out.push_back(f);
  }
  return out;
}

// The profile of an H.264 profile-level-id (RFC 6184) that every client of a room decodes, the
// room's SDK clients and browsers alike, ranked: constrained baseline first, then baseline, main and
// constrained high. 0 for any other.
int TakenH264Profile(const cricket::Codec& c) {
  // A missing parameter is read as baseline, rank 3.
  auto id = c.GetParam("profile-level-id").value_or("42000a");
  if (id.size() != 6) return 0;
  unsigned value = 0;
  try {
    value = static_cast<unsigned>(std::stoul(id, nullptr, 16));
  } catch (...) {
    return 0;
  }
  const unsigned idc = value >> 16, iop = (value >> 8) & 0xff;
  // Tested before the plain profiles because it shares their idc: 42e01f has idc 0x42 and iop 0xe0
  // with bit 0x40 set, so it ranks 4, while 42001f falls through to 3.
  if ((idc == 0x42 && (iop & 0x40)) || (idc == 0x4d && (iop & 0x80))) return 4;  // constrained baseline
  if (idc == 0x42) return 3;                                                     // baseline
  if (idc == 0x4d) return 2;                                                     // main
  // Both constraint bits are required: 640c1f ranks 1, and plain high such as 640028 gets 0.
  if (idc == 0x64 && (iop & 0x0c) == 0x0c) return 1;                             // constrained high
  return 0;
}

// The video codec roomd forwards: the room's codec (a codec of the SDK's own, the room's clients
// all being SDK clients) when it is offered, else H.264 in packetization mode 1 in a profile every
// client takes (see TakenH264Profile). Another codec (VP8, say) some clients could not decode: none.
const cricket::Codec* ChooseVideo(const cricket::MediaSection& m, const std::string& roomCodec) {
  const cricket::Codec* best = nullptr;
  int bestScore = 0;
  for (const auto& c : m.codecs) {
    int score = 0;
    // H264 is kept out of this branch, so even as the room's codec it must pass the packetization
    // and profile tests below.
    if (!roomCodec.empty() && !c.Is("H264") && !IsRtx(c) && c.Is(roomCodec)) {
      score = 5;
    } else if (c.Is("H264") && c.GetParam("packetization-mode").value_or("0") == "1") {
      score = TakenH264Profile(c);
    }
    // The strict comparison lets the first of equals win, which leaves ties to the publisher's
    // order, and a score of 0 is never chosen. The pointer returned points into m.codecs and lives
    // no longer than that.
    if (score > bestScore) {
      best = &c;
      bestScore = score;
    }
  }
  return best;
}

// The names of the video codecs offered, for the publisher's notice.
std::string OfferedVideoCodecs(const cricket::MediaSection& m) {
  std::string names;
  for (const auto& c : m.codecs) {
    if (IsRtx(c) || c.Is("red") || c.Is("ulpfec") || c.Is("flexfec-03")) continue;
    std::string name = c.name;
    if (c.Is("H264")) {
      // Profile and packetization mode are shown because ChooseVideo may have turned H264 down
      // over either; a missing mode reads as 0 in both places.
      name += "/" + c.GetParam("profile-level-id").value_or("") + "/" + c.GetParam("packetization-mode").value_or("0");
    }
    if (names.find(name) == std::string::npos) names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

// Sets the port from the first candidate, so a section to be refused must go through Reject after
// this, not before.
void FillTransport(cricket::MediaSection& m, const LocalTransport& local, const std::string& setup) {
  m.transport.ice_ufrag = local.ufrag;
  m.transport.ice_pwd = local.pwd;
  m.transport.ice_options.clear();
  m.transport.fingerprint_algorithm = local.fingerprintAlgorithm;
  m.transport.fingerprint = local.fingerprint;
  // Without a fingerprint there is no DTLS handshake, hence no role to state.
  m.transport.setup = local.fingerprint.empty() ? "" : setup;
  if (m.IsRtp()) m.cryptos = local.cryptos;
  m.candidates = local.candidates;
  m.end_of_candidates = true;
  // A placeholder: the usable addresses are in the candidates.
  m.connection = "IN IP4 127.0.0.1";
  if (!local.candidates.empty()) m.port = local.candidates.front().port;
}

// Port 0 is what marks a section as refused in SDP. bundle_only has to go as well, since together
// with port 0 it would mean a section that is alive inside the bundle.
void Reject(cricket::MediaSection& m) {
  m.port = 0;
  m.bundle_only = false;
  m.direction = cricket::MediaDirection::kInactive;
  m.candidates.clear();
  m.end_of_candidates = false;
}

cricket::SessionDescription SessionHead(uint64_t version) {
  cricket::SessionDescription d;
  d.session_id = "4721";
  d.session_version = std::to_string(version);
  d.session_name = "roomd";
  d.ice_lite = true;
  d.has_msid_semantic = true;
  return d;
}

// Equal keys mean one payload number can serve both codecs. The name is lowered because codec
// names ignore case, and the parameters are sorted so their order doesn't matter, giving for
// instance opus/48000/2;minptime=10;useinbandfec=1. Feedback is not part of the key.
std::string CodecKey(const cricket::Codec& c) {
  std::string key;
  for (char ch : c.name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  key += "/" + std::to_string(c.clockrate) + "/" + std::to_string(c.channels);
  auto params = c.params;
  std::sort(params.begin(), params.end());
  for (const auto& [k, v] : params) key += ";" + k + "=" + v;
  return key;
}

}  // namespace

std::optional<std::vector<uint8_t>> SdesKey(const cricket::CryptoParams& crypto) {
  if (crypto.key_params.rfind("inline:", 0) != 0) return std::nullopt;
  std::string b64 = crypto.key_params.substr(7);
  // Cuts off the optional lifetime and MKI fields that follow the key.
  b64 = b64.substr(0, b64.find('|'));
  if (b64.size() != 40) return std::nullopt;  // 30 bytes
  std::vector<uint8_t> out(30 + 2);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  // Characters outside the base64 alphabet make the decoder return -1.
  if (n != 30) return std::nullopt;
  out.resize(30);
  return out;
}

cricket::CryptoParams SdesCrypto(int tag, const std::vector<uint8_t>& key) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 30 key bytes need 41, and
  // the resize below brings the string back to 40.
  std::string b64(4 * ((key.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), key.data(), static_cast<int>(key.size()));
  b64.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return {tag, kSdesSuite, "inline:" + b64, ""};
}

// Suppose `used` has 96 for another codec and the publisher sends VP8 as 96 with RTX 97 (apt=96).
// VP8 can't keep 96, and 97 is wanted by its own RTX, so it gets 98; the RTX becomes apt=98 and
// keeps 97. The result is 96 -> 98 and 97 -> 97. Codecs that find no number vanish from both
// `codecs` and the result.
std::map<int, int> MapPayloadTypes(std::vector<cricket::Codec>& codecs, std::map<int, std::string>& used) {
  std::map<int, int> out;
  // Numbers this publisher uses itself are left for its own codecs.
  std::vector<int> wanted;
  // Collected before place() starts to overwrite the ids.
  for (const auto& c : codecs) wanted.push_back(c.id);
  auto free = [&](int n) { return !used.count(n) && std::find(wanted.begin(), wanted.end(), n) == wanted.end(); };
  auto place = [&](cricket::Codec& c) {
    std::string key = CodecKey(c);
    auto at = used.find(c.id);
    int pt = c.id;
    if (at != used.end() && at->second != key) {
      pt = -1;
      // If the connection already carries this same codec under another number, that number is
      // shared instead of using up a new one.
      for (const auto& [number, k] : used) {
        if (k == key) pt = number;
      }
      for (int candidate = 96; pt < 0 && candidate <= 127; ++candidate) {
        if (free(candidate)) pt = candidate;
      }
      if (pt < 0) return false;
    }
    used[pt] = key;
    // The entry must be written while c.id is still the publisher's number.
    out[c.id] = pt;
    c.id = pt;
    return true;
  };
  std::vector<cricket::Codec> kept;
  for (auto& c : codecs) {
    if (!IsRtx(c) && place(c)) kept.push_back(c);
  }
  // RTX codecs come second because their apt needs the final number of the codec they repair. Each
  // is copied and its apt rewritten before place(), as apt is part of the key. One whose main
  // codec was dropped or never listed goes too.
  for (auto c : codecs) {
    if (!IsRtx(c)) continue;
    auto apt = Apt(c);
    if (!apt || !out.count(*apt)) continue;
    c.SetParam("apt", std::to_string(out[*apt]));
    if (place(c)) kept.push_back(c);
  }
  codecs = std::move(kept);
  return out;
}

// True for RTX numbers as well; IsRtxPayloadType tells the two apart.
bool PublishedTrack::HasPayloadType(int pt) const {
  return std::any_of(codecs.begin(), codecs.end(), [pt](const auto& c) { return c.id == pt; });
}

bool PublishedTrack::IsRtxPayloadType(int pt) const {
  return std::any_of(codecs.begin(), codecs.end(), [pt](const auto& c) { return c.id == pt && IsRtx(c); });
}

// Every offered section gets exactly one answer section in the same order, refused ones included,
// because SDP matches the two by position. An accepted section also joins the bundle list, and
// unless paused yields a track. The bundle list then decides whether there is an answer at all.
std::optional<PublisherAnswer> AnswerPublisher(const cricket::SessionDescription& offer, const LocalTransport& local,
                                               const std::string& roomVideoCodec, std::string* refusal) {
  PublisherAnswer out;
  out.answer = SessionHead(2);
  cricket::ContentGroup bundle{"BUNDLE", {}};
  // RFC 8843: roomd serves a publisher on one transport, so the sections it takes must be bundled
  // in the offer (a section offered outside the group is rejected); an offer without a group gets
  // one section on its own transport, and more than one is refused.
  const cricket::ContentGroup* offeredBundle = nullptr;
  for (const auto& g : offer.groups) {
    if (g.semantics == "BUNDLE" && !offeredBundle) offeredBundle = &g;
  }
  auto inOfferedBundle = [&](const std::string& mid) {
    return !offeredBundle || std::find(offeredBundle->mids.begin(), offeredBundle->mids.end(), mid) !=
                                 offeredBundle->mids.end();
  };
  for (const auto& om : offer.sections) {
    cricket::MediaSection m;
    m.media = om.media;
    m.protocol = om.protocol;
    m.mid = om.mid;
    m.rtcp_mux = true;
    m.rtcp_rsize = om.rtcp_rsize;
    bool offered = !om.rejected() && inOfferedBundle(om.mid);
    if (om.IsData() && offered) {
      m.formats = om.formats;
      // Answers in the form the offer used, either a=sctp-port or the older a=sctpmap.
      m.sctp_port = om.sctp_port ? std::optional<int>(5000) : std::nullopt;
      m.sctpmap = om.sctpmap.empty() ? "" : "5000 webrtc-datachannel 1024";
      m.max_message_size = 262144;
      FillTransport(m, local, "passive");
      out.data = true;
      out.remoteSctpPort = om.sctp_port.value_or(5000);
      // An offer that states no limit counts as 65536, and a larger one is capped: 1000000 becomes
      // 262144.
      out.maxMessageSize = std::min(om.max_message_size.value_or(65536), 262144);
      PublishedTrack t;
      t.mid = om.mid;
      t.kind = "data";
      out.tracks.push_back(t);
      bundle.mids.push_back(m.mid);
      out.answer.sections.push_back(std::move(m));
      continue;
    }
    PublishedTrack track;
    track.mid = om.mid;
    track.kind = om.media;
    track.rtcpRsize = om.rtcp_rsize;
    if (offered && om.media == "audio") {
      for (const auto& c : om.codecs) {
        if (c.Is("opus")) {
          track.codecs.push_back(c);
          // Only the first Opus entry is taken, so a track has a single audio payload type.
          break;
        }
      }
    } else if (offered && om.media == "video") {
      if (const cricket::Codec* v = ChooseVideo(om, roomVideoCodec)) {
        // The chosen codec goes in ahead of its RTX, keeping the order PublishedTrack promises.
        track.codecs.push_back(*v);
        for (const auto& c : om.codecs) {
          if (IsRtx(c) && Apt(c) == v->id) track.codecs.push_back(c);
        }
      } else if (cricket::DirectionHasSend(om.GetDirection())) {
        out.refusedVideo.push_back(om.mid + ": " + OfferedVideoCodecs(om));
      }
    }
    bool sends = cricket::DirectionHasSend(om.GetDirection());
    // A section the publisher paused (a=inactive) stays negotiated, inactive, so that it can send
    // again later; it forwards nothing meanwhile.
    bool paused = offered && !track.codecs.empty() && om.GetDirection() == cricket::MediaDirection::kInactive;
    if (!paused && (track.codecs.empty() || !sends)) {
      // A media line needs at least one format even when refused, so the offered ones are echoed,
      // with 0 as filler.
      m.formats = om.formats;
      m.codecs = {};
      if (m.formats.empty()) m.formats = {"0"};
      Reject(m);
      out.answer.sections.push_back(std::move(m));
      continue;
    }
    for (auto& c : track.codecs) {
      // Trimmed before the codecs are copied into the section, so the answer and the track list
      // the same feedback.
      c.feedback = KeptFeedback(c, om.media == "video");
      m.formats.push_back(std::to_string(c.id));
    }
    m.codecs = track.codecs;
    m.direction = paused ? cricket::MediaDirection::kInactive : cricket::MediaDirection::kRecvOnly;
    FillTransport(m, local, "passive");
    if (!local.cryptos.empty()) {
      // SDES: our key under the tag of the offered line of our suite; none offered, no section.
      m.cryptos.clear();
      for (const auto& c : om.cryptos) {
        if (c.crypto_suite == kSdesSuite && m.cryptos.empty()) {
          m.cryptos.push_back(local.cryptos.front());
          m.cryptos.back().tag = c.tag;
        }
      }
      if (m.cryptos.empty()) {
        Reject(m);
        // Leaves before the bundle list and the tracks are filled, so the refused section appears
        // in neither.
        out.answer.sections.push_back(std::move(m));
        continue;
      }
    }
    // The media SSRC and its retransmission SSRC (FID group); without them, learnt from packets.
    for (const auto& g : om.ssrc_groups) {
      // A FID group lists the media SSRC first and its retransmission SSRC second.
      if (g.semantics == "FID" && g.ssrcs.size() == 2) {
        track.ssrc = g.ssrcs[0];
        track.rtxSsrc = g.ssrcs[1];
      }
    }
    // Without such a group the first SSRC listed is taken; with none listed it stays 0.
    if (!track.ssrc) {
      auto ssrcs = om.Ssrcs();
      if (!ssrcs.empty()) track.ssrc = ssrcs.front();
    }
    bundle.mids.push_back(m.mid);
    // A paused section is answered and bundled, but has no track until a later offer sends again.
    if (!paused) out.tracks.push_back(std::move(track));
    out.answer.sections.push_back(std::move(m));
  }
  if (bundle.mids.empty()) {
    if (refusal) *refusal = "nothing in the offer that roomd takes";
    return std::nullopt;
  }
  if (!offeredBundle && bundle.mids.size() > 1) {
    if (refusal) *refusal = "offer without a BUNDLE group: roomd carries a publisher's sections on one transport";
    return std::nullopt;
  }
  // An answer may only group what the offer grouped, so none is added on our own account.
  if (offeredBundle) out.answer.groups.push_back(bundle);
  return out;
}

// Compares only sections that were not refused, and the first BUNDLE group found decides. Two or
// more accepted sections without a group fail.
bool AnswerKeepsTheBundle(const cricket::SessionDescription& answer) {
  std::vector<std::string> accepted;
  for (const auto& m : answer.sections) {
    if (!m.rejected()) accepted.push_back(m.mid);
  }
  if (accepted.size() <= 1) return true;
  for (const auto& g : answer.groups) {
    if (g.semantics != "BUNDLE") continue;
    return std::all_of(accepted.begin(), accepted.end(), [&](const std::string& mid) {
      return std::find(g.mids.begin(), g.mids.end(), mid) != g.mids.end();
    });
  }
  return false;
}

// Streams become sections in the order given, and inactive ones stay as refused sections instead
// of being skipped. A caller that keeps its list in order therefore keeps every section's position
// across offers, which SDP renegotiation requires.
cricket::SessionDescription OfferSubscriber(const std::vector<OfferedStream>& streams, const LocalTransport& local,
                                            uint64_t version) {
  cricket::SessionDescription d = SessionHead(version);
  cricket::ContentGroup bundle{"BUNDLE", {}};
  for (const auto& s : streams) {
    cricket::MediaSection m;
    m.mid = s.mid;
    m.rtcp_mux = true;
    m.rtcp_rsize = true;
    if (s.kind == "data") {
      m.media = "application";
      // Without DTLS (SDES) the SCTP packets go on ICE itself, encrypted with the SDES keys.
      m.protocol = local.fingerprint.empty() ? "SCTP" : "UDP/DTLS/SCTP";
      m.formats = {"webrtc-datachannel"};
      m.sctp_port = 5000;
      m.max_message_size = 262144;
    } else {
      m.media = s.kind;
      m.protocol = local.rtpProtocol;
      m.codecs = s.codecs;
      for (const auto& c : s.codecs) m.formats.push_back(std::to_string(c.id));
      m.direction = cricket::MediaDirection::kSendOnly;
      // With an SSRC still unknown (0) the section is offered without msid and SSRC lines.
      if (s.active && s.ssrc) {
        const char* cname = s.kind == "audio" ? "janusaudio" : "janusvideo";
        m.msids.push_back({s.streamId, s.trackId});
        m.ssrcs.push_back({s.ssrc, "cname", cname});
        m.ssrcs.push_back({s.ssrc, "msid", s.streamId + " " + s.trackId});
        if (s.rtxSsrc) {
          // The media SSRC must come first, the same order AnswerPublisher reads.
          m.ssrc_groups.push_back({"FID", {s.ssrc, s.rtxSsrc}});
          m.ssrcs.push_back({s.rtxSsrc, "cname", cname});
          m.ssrcs.push_back({s.rtxSsrc, "msid", s.streamId + " " + s.trackId});
        }
      }
    }
    if (m.formats.empty()) m.formats = {"0"};
    // As the offerer we leave the choice of DTLS role to the subscriber.
    FillTransport(m, local, "actpass");
    if (!s.active || (s.kind != "data" && s.codecs.empty())) {
      m.msids.clear();
      m.ssrcs.clear();
      m.ssrc_groups.clear();
      // Runs after FillTransport, which would otherwise set a port again.
      Reject(m);
    } else {
      // Only live sections are listed, since a refused one may not be a member of the group.
      bundle.mids.push_back(m.mid);
    }
    d.sections.push_back(std::move(m));
  }
  if (!bundle.mids.empty()) d.groups.push_back(bundle);
  return d;
}

}  // namespace roomd
