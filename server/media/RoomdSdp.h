#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/pc/session_description.h"

// The SDP side of the forwarding unit: the answer to a publisher's offer (what roomd receives and
// forwards, nothing it would have to decode) and the offers of subscriber connections, built from
// what the publishers sent. Pure functions over the engine's description model.
namespace roomd {

struct LocalTransport {
  std::string ufrag;
  std::string pwd;  // secret
  std::string fingerprintAlgorithm;  // both empty: no DTLS
  std::string fingerprint;
  // SDES: roomd's a=crypto (its key is secret); empty otherwise.
  std::vector<cricket::CryptoParams> cryptos;
  // The RTP profile of roomd's offers: "UDP/TLS/RTP/SAVPF", "RTP/SAVPF" (SDES) or "RTP/AVPF".
  std::string rtpProtocol = "UDP/TLS/RTP/SAVPF";
  std::vector<cricket::SdpCandidate> candidates;
};

// One published media section as roomd forwards it.
struct PublishedTrack {
  std::string mid;
  std::string kind;  // "audio", "video" or "data"
  std::vector<cricket::Codec> codecs;  // accepted payload types, the forwarded codec first
  uint32_t ssrc = 0;                   // 0: learnt from the first packet
  uint32_t rtxSsrc = 0;
  bool rtcpRsize = false;

  bool HasPayloadType(int pt) const;
  bool IsRtxPayloadType(int pt) const;
};

struct PublisherAnswer {
  cricket::SessionDescription answer;
  std::vector<PublishedTrack> tracks;
  bool data = false;
  int sctpPort = 5000;
  int remoteSctpPort = 5000;
  int maxMessageSize = 262144;
  // Video sections refused because no offered codec is one the room's clients take, each as
  // "mid: offered codecs"; the publisher is told.
  std::vector<std::string> refusedVideo;
};

// Video: the room's codec (`roomVideoCodec`, "h263", "h265", "jpeg", ...) when offered, else H.264
// (packetization mode 1) in a profile every client of the room decodes (constrained baseline
// preferred, then baseline, main, constrained high), with its RTX; audio: Opus. Sections with
// nothing usable, or offered outside the BUNDLE group, are rejected. Nothing (with the reason in
// `refusal`) when no section is left, or when an offer without a BUNDLE group would need more than
// one transport.
std::optional<PublisherAnswer> AnswerPublisher(const cricket::SessionDescription& offer, const LocalTransport& local,
                                               const std::string& roomVideoCodec = "", std::string* refusal = nullptr);
// Whether a subscriber's answer keeps every accepted section in its BUNDLE group, as the one
// transport roomd sends on needs (a single accepted section needs no group).
bool AnswerKeepsTheBundle(const cricket::SessionDescription& answer);

// One section of a subscriber connection.
struct OfferedStream {
  std::string mid;
  std::string kind;
  std::vector<cricket::Codec> codecs;
  uint32_t ssrc = 0;
  uint32_t rtxSsrc = 0;
  std::string streamId;  // msid stream: the feed
  std::string trackId;
  bool active = true;
};

// Payload types of a subscriber connection, where bundled sections must not give one number two
// meanings: a publisher's number is kept unless the connection uses it for another codec already,
// else the lowest free dynamic one is taken. Renumbers `codecs` (RTX "apt" included) and records
// them in `used`; the map is publisher number -> connection number.
// SDES (RFC 4568): the 30 bytes of an "inline:" key, and the crypto line carrying one.
std::optional<std::vector<uint8_t>> SdesKey(const cricket::CryptoParams& crypto);
cricket::CryptoParams SdesCrypto(int tag, const std::vector<uint8_t>& key);
constexpr const char* kSdesSuite = "AES_CM_128_HMAC_SHA1_80";

std::map<int, int> MapPayloadTypes(std::vector<cricket::Codec>& codecs, std::map<int, std::string>& used);

cricket::SessionDescription OfferSubscriber(const std::vector<OfferedStream>& streams, const LocalTransport& local,
                                            uint64_t version);

}  // namespace roomd
