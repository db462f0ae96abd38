#pragma once

#include <json/value.h>

#include <memory>
#include <string>

// Summary of one local SDP, read from the JSON that CindraCore writes. Plain values; the media
// channel makes them and hands them to the signal channel as toJson() (null for a missing one).
struct RtcSdpMediaResult {
  int pt = 0;
  std::string mid;
  Json::Value ssrc;  // string or number, as found in the summary
};

struct RtcSdpIceResult {
  std::string ufrag;
  std::string pwd;
  std::string fingerprint;  // DTLS fingerprint hex text, or the SDES key
  std::string type;         // its hash name, or the SDES crypto suite
};

struct RtcSdpFlexfecResult {
  int pt = 0;
  int clockRate = 0;
  Json::Value ssrc;
};

struct RtcSdpParserResult {
  std::shared_ptr<RtcSdpIceResult> ice;
  std::shared_ptr<RtcSdpMediaResult> video;
  std::shared_ptr<RtcSdpMediaResult> audio;
  std::shared_ptr<RtcSdpFlexfecResult> flexfec;

  // {"ice": {...}, "audio": {...}, "video": {...}, "flexfec": {...}}; records that are nil are left out.
  Json::Value toJson() const;
};
