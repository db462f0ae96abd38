#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cindra_core/source/sdp/srs_media_payload_type.h"
#include "cindra_core/source/sdp/srs_session_info.h"
#include "cindra_core/source/sdp/srs_ssrc_group.h"
#include "cindra_core/source/sdp/srs_ssrc_info.h"

// One media section (m= line and everything up to the next one).
class SrsMediaDesc {
 public:
  explicit SrsMediaDesc(std::string media_type = std::string()) : type(std::move(media_type)) {}
  virtual ~SrsMediaDesc() = default;

  // The text after "a=" of one attribute line of this section.
  int parse_attribute(const std::string& content);
  int encode(std::ostream& os) const;

  // First payload type whose token reads as `number` (a word reads as 0); nullptr when none.
  SrsMediaPayloadType* find_payload_by_type(int number);
  // The record of `ssrc`, appended with empty strings when the section has none yet.
  SrsSSRCInfo& ssrc_info_for(uint32_t ssrc);
  // Copies of the payload types named exactly `name` in all lower or all upper case.
  std::vector<SrsMediaPayloadType> find_payloads_by_name(const std::string& name) const;

  int update_flexfec_ssrc(uint32_t video_ssrc, uint32_t flexfec_ssrc);
  int set_ssrc_all(uint32_t ssrc);
  int set_ssrc_pair(uint32_t first, uint32_t second);

  bool operator==(const SrsMediaDesc&) const = default;

  SrsSessionInfo session_info;
  std::string type;
  int32_t port = 0;
  // "m=audio 9/2 ...": the number of ports after the slash; 0 when the line has none.
  int32_t port_count = 0;
  bool rtcp_mux = false;
  bool rtcp_rsize = false;
  bool sendonly = false;
  bool recvonly = false;
  bool sendrecv = false;
  bool inactive = false;
  std::string mid;
  std::string msid;
  std::string msid_appdata;
  std::string protocol;
  std::vector<SrsMediaPayloadType> payload_types;
  std::string connection = "c=IN IP4 0.0.0.0";
  std::vector<SrsSSRCGroup> ssrc_groups;
  std::vector<SrsSSRCInfo> ssrc_infos;
  std::map<int32_t, std::string> extmaps;
  // Direction written after an extmap id ("a=extmap:2/sendrecv ..."), by id.
  std::map<int32_t, std::string> extmap_directions;
  // Feedback of "a=rtcp-fb:* ...", which applies to every payload type of the section.
  std::vector<std::string> rtcp_fb_wildcards;

 private:
  int parse_extmap(const std::string& value);
  int parse_rtpmap(const std::string& value);
  int parse_rtcp_fb(const std::string& value);
  int parse_fmtp(const std::string& value);
  int parse_ssrc(const std::string& value);
  int parse_ssrc_group(const std::string& value);
};
