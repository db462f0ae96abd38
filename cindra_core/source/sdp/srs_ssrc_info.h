#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// One SSRC of a media section, with its a=ssrc attributes.
class SrsSSRCInfo {
 public:
  SrsSSRCInfo() = default;
  explicit SrsSSRCInfo(uint32_t ssrc_value) : ssrc(ssrc_value) {}
  virtual ~SrsSSRCInfo() = default;

  int encode(std::ostream& os) const;

  bool operator==(const SrsSSRCInfo&) const = default;

  uint32_t ssrc = 0;
  std::string cname;
  std::string msid;
  std::string msid_appdata;
  std::string mslabel;
  // "gb28181" marks an SSRC read from a y= line.
  std::string label;
};
