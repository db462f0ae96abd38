#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cindra_core/source/sdp/srs_media_desc.h"
#include "cindra_core/source/sdp/srs_session_info.h"

// One session description as a tree of plain objects. Not synchronised: one thread at a time.
// parse() stores what it recognises and never throws; encode() writes a fixed canonical order.
class SrsSdp {
 public:
  SrsSdp() = default;
  virtual ~SrsSdp() = default;

  // 0, or 100 for the first line that is recognised but cannot be read (what came before stays).
  int parse(const std::string& text);
  // 0, or the code of the first failure; the text written before it stays in `os`.
  int encode(std::ostream& os) const;
  // Puts the media server's address into every c= line, every candidate and the o= line.
  int update_ip_port(const std::string& ip, int32_t port);

  bool operator==(const SrsSdp&) const = default;

  bool in_media_section = false;
  std::string version;
  std::string username;
  std::string session_id;
  std::string session_version;
  std::string nettype;
  std::string addrtype;
  std::string unicast_address;
  std::string session_name;
  int64_t start_time = 0;
  int64_t end_time = 0;
  SrsSessionInfo session_info;
  std::vector<std::string> groups;
  std::string group_semantics;
  std::string msid_semantic;
  std::vector<std::string> msid_semantic_ids;
  std::vector<SrsMediaDesc> media_descs;

 private:
  int parse_line(const std::string& line);
  int parse_origin(const std::string& value);
  int parse_media(const std::string& value);
  int parse_attribute(const std::string& content);
  int parse_gb28181_ssrc(const std::string& value);
};
