#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// One payload token of an m= line with its rtpmap, rtcp-fb and fmtp attributes.
class SrsMediaPayloadType {
 public:
  SrsMediaPayloadType() = default;
  explicit SrsMediaPayloadType(std::string token) : payload_type(std::move(token)) {}
  virtual ~SrsMediaPayloadType() = default;

  int encode(std::ostream& os) const;

  bool operator==(const SrsMediaPayloadType&) const = default;

  // A number for RTP sections, a word such as "webrtc-datachannel" for a data section.
  std::string payload_type;
  std::string encoding_name;
  int32_t clock_rate = 0;
  std::string encoding_param;
  std::vector<std::string> rtcp_fbs;
  std::string fmtp;
};
