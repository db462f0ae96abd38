#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace webrtc {

// The small SDP model of the compact SDP codec. It is deliberately not the peer connection's SDP
// model: it keeps only what the compact form carries as fields and every other attribute as text.
// Records are shared; a session and its records are used by one thread at a time.

struct SdpCandidate {
  std::string address;
  uint16_t port = 0;
  int32_t transport = 0;  // 0 udp, 1 tcp; anything else is a transport the codec does not carry.
};

struct SdpCodec {
  std::string name;
  uint8_t payload_type = 0;
  uint16_t channels = 0;
  int32_t clock_rate = 0;
  uint8_t apt = 0;               // For an RTX codec: the payload type it repairs.
  uint8_t rtx_payload_type = 0;  // For a primary codec: the payload type of its RTX codec.
  std::set<std::string> rtcp_fbs;
  std::map<std::string, std::string> fmtp;              // First wins.
  std::map<std::string, std::string> extra_attributes;  // Written per codec; never parsed.

  std::string GetFmtp(const std::string& key, const std::string& default_value) const;
  // Inserts unless the key is already there.
  void AddFmtp(const std::string& key, const std::string& value);
};

struct SdpSsrc {
  uint32_t ssrc = 0;
  uint32_t fid_ssrc = 0;
  uint32_t fec_ssrc = 0;
  std::map<std::string, std::string> attributes;  // Last wins.

  std::string GetAttribute(const std::string& key) const;
  void SetAttribute(const std::string& key, const std::string& value);
};

enum SdpMediaKind : int32_t { kSdpAudio = 0, kSdpVideo = 1, kSdpApplication = 2 };
enum SdpDirection : int32_t {
  kSdpDirectionUnset = 0,
  kSdpSendRecv = 1,
  kSdpRecvOnly = 2,
  kSdpSendOnly = 3,
  kSdpInactive = 4,
};
enum SdpSetup : int32_t { kSdpSetupUnset = 0, kSdpActpass = 1, kSdpActive = 2, kSdpPassive = 3 };

struct SdpMedia {
  int32_t kind = kSdpAudio;
  uint16_t port = 9;
  std::string protocol;
  std::string mid;
  std::string app_format;
  std::string ice_ufrag;
  std::string ice_pwd;
  std::string ice_options;
  std::string msid_stream;
  std::string msid_track;
  int32_t ipv6 = 0;
  int32_t direction = kSdpDirectionUnset;
  int32_t setup = kSdpSetupUnset;
  std::vector<SdpCandidate> candidates;
  std::map<uint8_t, std::string> extmaps;                   // First wins.
  std::map<uint8_t, std::shared_ptr<SdpCodec>> codecs;      // First wins.
  std::vector<std::shared_ptr<SdpSsrc>> ssrcs;              // In order of first mention.
  std::string fingerprint_algorithm;
  std::string fingerprint_value;
  std::map<std::string, std::string> attributes;            // Last wins.

  void SetAttribute(const std::string& name, const std::string& value);
  // Links RTX codecs (key) with the codecs they repair (value); pairs missing either codec are skipped.
  void PairRtxCodecs(const std::map<uint8_t, uint8_t>& pairs);
};

struct SdpSession {
  int32_t version = 0;
  std::string user_name;
  std::string session_id;
  std::string session_version;
  std::string session_name;
  std::string session_info;
  std::string msid_semantic;
  int32_t ipv6 = 0;
  std::vector<std::string> bundle_mids;
  std::map<std::string, std::shared_ptr<SdpMedia>> media;
  std::map<std::string, std::string> attributes;  // Last wins.

  void SetAttribute(const std::string& name, const std::string& value);
};

}  // namespace webrtc
