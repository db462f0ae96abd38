#include "cindra_core/source/sdp/srs_sdp.h"

#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp_text.h"

int SrsSdp::parse(const std::string& text) {
  std::vector<std::string> lines = srs_string_split(text, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string& line : lines) {
    if (line.size() < 2 || line[1] != '=') {
      return srs_error_new(kSrsErrorSdp, "invalid sdp line=%s", srs_mask_secrets(line).c_str());
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    int ret = parse_line(line);
    if (ret != kSrsSuccess) return srs_error_new(ret, "parse sdp line failed");
  }
  // RFC 5576 section 4.1 leaves msid to a=msid in unified plan; fill the records from it.
  for (auto& desc : media_descs) {
    for (auto& info : desc.ssrc_infos) {
      if (info.msid.empty()) info.msid = desc.msid;
      if (info.msid_appdata.empty()) info.msid_appdata = desc.msid_appdata;
      if (info.mslabel.empty()) info.mslabel = desc.msid;
      if (info.label.empty()) info.label = desc.msid_appdata;
    }
  }
  return kSrsSuccess;
}

int SrsSdp::parse_line(const std::string& line) {
  // The trimmed line may be shorter than two characters ("v= " gives "v=").
  const std::string value = line.size() > 2 ? line.substr(2) : std::string();
  switch (line[0]) {
    case 'v': {
      SrsTextReader r(value);
      if (!r.ReadToken(&version)) return srs_fetch_failed();
      return kSrsSuccess;
    }
    case 'o':
      return parse_origin(value);
    case 's':
      session_name = value;
      return kSrsSuccess;
    case 't': {
      SrsTextReader r(value);
      int64_t start = 0, end = 0;
      if (!r.ReadInt64(&start) || !r.ReadInt64(&end)) return srs_fetch_failed();
      start_time = start;
      end_time = end;
      return kSrsSuccess;
    }
    case 'm':
      return parse_media(value);
    case 'a':
      if (in_media_section) return media_descs.back().parse_attribute(value);
      return parse_attribute(value);
    case 'c':
      if (in_media_section) media_descs.back().connection = line;
      return kSrsSuccess;
    case 'y':
      return parse_gb28181_ssrc(value);
    default:
      CINDRA_LOG(CINDRA_LOG_NOTICE, "ignore sdp line=%s", srs_mask_secrets(line).c_str());
      return kSrsSuccess;
  }
}

int SrsSdp::parse_origin(const std::string& value) {
  SrsTextReader r(value);
  std::string* fields[] = {&username, &session_id, &session_version, &nettype, &addrtype,
                           &unicast_address};
  for (std::string* field : fields) {
    if (!r.ReadToken(field)) return srs_fetch_failed();
  }
  return kSrsSuccess;
}

// m=<media> <port>[/<number of ports>] <proto> <fmt> ... (RFC 8866 section 5.14).
int SrsSdp::parse_media(const std::string& value) {
  SrsTextReader r(value);
  std::string type;
  int32_t port = 0;
  int32_t port_count = 0;
  std::string protocol;
  if (!r.ReadToken(&type) || !r.ReadInt32(&port)) return srs_fetch_failed();
  if (r.Consume('/') && (!r.ReadInt32(&port_count) || port_count <= 0)) return srs_fetch_failed();
  if (!r.ReadToken(&protocol)) return srs_fetch_failed();
  SrsMediaDesc desc(type);
  desc.port = port;
  desc.port_count = port_count;
  desc.protocol = protocol;
  std::string token;
  while (r.ReadToken(&token)) desc.payload_types.emplace_back(token);
  media_descs.push_back(std::move(desc));
  in_media_section = true;
  return kSrsSuccess;
}

int SrsSdp::parse_attribute(const std::string& content) {
  std::string name = content;
  std::string value;
  size_t colon = content.find(':');
  if (colon != std::string::npos) {
    name = content.substr(0, colon);
    value = content.substr(colon + 1);
  }
  if (name == "group" || name == "msid-semantic") {
    SrsTextReader r(value);
    std::string first;
    if (!r.ReadToken(&first)) return srs_fetch_failed();
    bool group = name == "group";
    (group ? group_semantics : msid_semantic) = first;
    std::vector<std::string>& ids = group ? groups : msid_semantic_ids;
    std::string id;
    while (r.ReadToken(&id)) ids.push_back(id);
    return kSrsSuccess;
  }
  return session_info.parse_attribute(name, value);
}

// y=<ssrc> carries a GB28181 SSRC; it belongs to a media section.
int SrsSdp::parse_gb28181_ssrc(const std::string& value) {
  if (media_descs.empty()) return srs_error_new(kSrsErrorSdp, "parse gb %s cname", value.c_str());
  SrsMediaDesc& desc = media_descs.back();
  const std::string cname_line = srs_fmt("ssrc:%s cname:%s", value.c_str(), value.c_str());
  // Too long for the formatting buffer: not an SSRC.
  if (cname_line.empty()) return srs_error_new(kSrsErrorSdp, "parse gb %s cname", value.c_str());
  int ret = desc.parse_attribute(cname_line);
  if (ret != kSrsSuccess) return srs_error_new(ret, "parse gb %s cname", value.c_str());
  ret = desc.parse_attribute(srs_fmt("ssrc:%s label:gb28181", value.c_str()));
  if (ret != kSrsSuccess) return srs_error_new(ret, "parse gb %s label", value.c_str());
  return kSrsSuccess;
}

int SrsSdp::encode(std::ostream& os) const {
  os << "v=" << version << "\r\n";
  os << "o=" << username << " " << session_id << " " << session_version << " " << nettype << " "
     << addrtype << " " << unicast_address << "\r\n";
  os << "s=" << session_name << "\r\n";
  os << "t=" << start_time << " " << end_time << "\r\n";
  if (!groups.empty()) {
    os << "a=group:" << group_semantics;
    for (const auto& id : groups) os << " " << id;
    os << "\r\n";
  }
  if (!msid_semantic.empty() || !msid_semantic_ids.empty()) {
    os << "a=msid-semantic: " << msid_semantic;
    for (const auto& id : msid_semantic_ids) os << " " << id;
    os << "\r\n";
  }
  int ret = session_info.encode(os);
  if (ret != kSrsSuccess) return ret;
  for (const auto& desc : media_descs) {
    ret = desc.encode(os);
    if (ret != kSrsSuccess) return srs_error_new(ret, "encode media description failed");
  }
  return kSrsSuccess;
}

int SrsSdp::update_ip_port(const std::string& ip, int32_t port) {
  for (auto& desc : media_descs) {
    std::string& candidate = desc.session_info.candidate;
    if (!candidate.empty()) {
      // foundation component transport priority address port typ type
      std::vector<std::string> pieces = srs_string_split(candidate, " ");
      if (pieces.size() == 8) {
        pieces[4] = ip;
        pieces[5] = std::to_string(port);
        candidate = srs_join(pieces, " ");
      } else {
        CINDRA_LOG(CINDRA_LOG_NOTICE, "update_ip_port, vec empty");
      }
    }
    std::vector<std::string> pieces = srs_string_split(desc.connection, " ");
    if (pieces.size() != 3) {
      CINDRA_LOG(CINDRA_LOG_NOTICE, "update_ip_port, vec empty");
      return -1;
    }
    pieces[2] = ip;
    desc.connection = srs_join(pieces, " ");
  }
  unicast_address = ip;
  return 0;
}
