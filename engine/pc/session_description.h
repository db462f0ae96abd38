#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/p2p/base/candidate.h"

namespace cricket {

// The JSEP session-description model (RFC 8866 text, RFC 8829 semantics). A value type: parsed by
// SdpDeserialize, written by SdpSerialize, built by MediaSessionDescriptionFactory. Attributes the
// model does not know are kept in order so that a description written back says what it said.

enum class MediaDirection { kSendRecv, kSendOnly, kRecvOnly, kInactive };
const char* MediaDirectionName(MediaDirection direction);
MediaDirection ReverseDirection(MediaDirection direction);
MediaDirection MakeDirection(bool send, bool recv);
bool DirectionHasSend(MediaDirection direction);
bool DirectionHasRecv(MediaDirection direction);

// One payload type: rtpmap, fmtp and rtcp-fb lines of the same number.
struct Codec {
  int id = 0;
  std::string name;
  int clockrate = 0;
  int channels = 0;  // 0: not written (one channel)
  // fmtp parameters in order; a value-less parameter ("0-15") has an empty key.
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::string> feedback;  // "nack", "nack pli", "transport-cc", ...
  bool has_rtpmap = true;             // static payload types may come without one

  std::optional<std::string> GetParam(const std::string& key) const;
  void SetParam(const std::string& key, const std::string& value);
  bool Is(const std::string& codec_name) const;  // case-insensitive name test
  bool operator==(const Codec&) const = default;
};

struct RtpExtension {
  int id = 0;
  std::string uri;
  std::string direction;   // "" or "sendonly", ...
  std::string attributes;  // text after the URI
  bool operator==(const RtpExtension&) const = default;
  // The video extensions an answer keeps besides the defaults: the service-level element and
  // the B-frame decoding and composition times.
  static bool IsSupportedForVideo(const std::string& uri);
};

struct SsrcLine {
  uint32_t ssrc = 0;
  std::string attribute;  // "cname", "msid", ...
  std::string value;
  bool operator==(const SsrcLine&) const = default;
};

struct SsrcGroup {
  std::string semantics;  // "FID", "SIM", "FEC-FR"
  std::vector<uint32_t> ssrcs;
  bool operator==(const SsrcGroup&) const = default;
};

// RFC 4568 a=crypto. `key_params` holds the key: never log it.
struct CryptoParams {
  int tag = 0;
  std::string crypto_suite;
  std::string key_params;  // "inline:<base64>[|lifetime][|mki:len]"
  std::string session_params;
  bool operator==(const CryptoParams&) const = default;
};

struct Msid {
  std::string stream_id;
  std::string track_id;
  bool operator==(const Msid&) const = default;
};

struct Bandwidth {
  std::string type;  // "AS", "TIAS", "CT"
  int64_t value = 0;
  bool operator==(const Bandwidth&) const = default;
};

// RFC 8839 5.1 candidate-attribute, with its extension pairs kept in order.
struct SdpCandidate {
  std::string foundation;
  int component = 1;
  std::string protocol = "udp";
  uint32_t priority = 0;
  std::string address;  // an IP, or an mDNS name
  int port = 0;
  std::string type = "host";
  std::string related_address;
  int related_port = -1;
  std::vector<std::pair<std::string, std::string>> extensions;  // tcptype, generation, ufrag, ...

  std::optional<std::string> Extension(const std::string& key) const;
  // False when the address is not a literal IP (an mDNS name).
  bool ToCandidate(const std::string& ufrag, const std::string& pwd, Candidate* out) const;
  static SdpCandidate FromCandidate(const Candidate& c);
  bool operator==(const SdpCandidate&) const = default;
};

struct ContentGroup {
  std::string semantics;  // "BUNDLE", "LS"
  std::vector<std::string> mids;
  bool operator==(const ContentGroup&) const = default;
};

// Transport attributes; at session level they are the default for every section.
struct TransportInfo {
  std::string ice_ufrag;
  std::string ice_pwd;  // secret
  std::vector<std::string> ice_options;
  std::string fingerprint_algorithm;
  std::string fingerprint;  // "AB:CD:..."
  std::string setup;        // "actpass", "active", "passive", "holdconn"
  bool operator==(const TransportInfo&) const = default;
};

struct MediaSection {
  std::string media;  // "audio", "video", "application", or what came
  int port = 9;
  int port_count = 0;  // 0: not written
  std::string protocol;
  std::vector<std::string> formats;
  std::string connection = "IN IP4 0.0.0.0";
  std::vector<Bandwidth> bandwidths;
  std::string rtcp;  // value of a=rtcp
  std::string mid;
  std::optional<MediaDirection> direction;
  TransportInfo transport;
  std::vector<SdpCandidate> candidates;
  bool end_of_candidates = false;
  bool rtcp_mux = false;
  bool rtcp_mux_only = false;
  bool rtcp_rsize = false;
  bool bundle_only = false;
  bool extmap_allow_mixed = false;
  std::vector<Msid> msids;
  std::vector<RtpExtension> extensions;
  std::vector<Codec> codecs;
  std::vector<std::string> wildcard_feedback;  // a=rtcp-fb:* ...
  std::vector<SsrcGroup> ssrc_groups;
  std::vector<SsrcLine> ssrcs;
  std::vector<CryptoParams> cryptos;
  std::optional<int> sctp_port;
  std::optional<int> max_message_size;
  std::string sctpmap;  // legacy "a=sctpmap:" value
  std::vector<std::string> other_attributes;  // "name[:value]" in order

  bool IsRtp() const { return media == "audio" || media == "video"; }
  bool IsData() const { return media == "application"; }
  bool rejected() const { return port == 0 && !bundle_only; }
  MediaDirection GetDirection() const { return direction.value_or(MediaDirection::kSendRecv); }
  Codec* FindCodec(int id);
  const Codec* FindCodec(int id) const;
  std::vector<uint32_t> Ssrcs() const;  // distinct, in order
  std::optional<std::string> SsrcAttribute(uint32_t ssrc, const std::string& attribute) const;
  bool operator==(const MediaSection&) const = default;
};

struct SessionDescription {
  std::string origin_username = "-";
  std::string session_id = "0";
  std::string session_version = "2";
  std::string origin_address = "IN IP4 127.0.0.1";
  std::string session_name = "-";
  std::string timing = "0 0";
  std::vector<Bandwidth> bandwidths;
  std::vector<ContentGroup> groups;
  bool has_msid_semantic = false;
  std::string msid_semantic = "WMS";
  std::vector<std::string> msid_stream_ids;
  bool extmap_allow_mixed = false;
  bool ice_lite = false;
  TransportInfo transport;  // session-level defaults
  std::vector<std::string> other_attributes;
  std::vector<MediaSection> sections;

  const ContentGroup* GetGroup(const std::string& semantics) const;
  MediaSection* FindSection(const std::string& mid);
  const MediaSection* FindSection(const std::string& mid) const;
  // A section's transport with session-level values filled in.
  TransportInfo EffectiveTransport(const MediaSection& section) const;
  bool operator==(const SessionDescription&) const = default;
};

}  // namespace cricket
