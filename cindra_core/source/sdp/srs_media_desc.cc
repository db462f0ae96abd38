#include "cindra_core/source/sdp/srs_media_desc.h"

#include <cctype>
#include <limits>

#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp_text.h"

namespace {

std::string MapCase(const std::string& s, int (*f)(int)) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(f(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int SrsMediaDesc::parse_attribute(const std::string& content) {
  std::string name = content;
  std::string value;
  size_t colon = content.find(':');
  if (colon != std::string::npos) {
    name = content.substr(0, colon);
    value = content.substr(colon + 1);
  }

  if (name == "extmap") return parse_extmap(value);
  if (name == "rtpmap") return parse_rtpmap(value);
  if (name == "rtcp") return kSrsSuccess;
  if (name == "rtcp-fb") return parse_rtcp_fb(value);
  if (name == "fmtp") return parse_fmtp(value);
  if (name == "mid") {
    SrsTextReader r(value);
    if (!r.ReadToken(&mid)) return srs_fetch_failed();
    CINDRA_LOG(CINDRA_LOG_NOTICE, "mid=%s", mid.c_str());
    return kSrsSuccess;
  }
  if (name == "msid") {
    SrsTextReader r(value);
    if (!r.ReadToken(&msid)) return srs_fetch_failed();
    std::string appdata;
    if (r.ReadToken(&appdata)) msid_appdata = appdata;
    return kSrsSuccess;
  }
  if (name == "ssrc") return parse_ssrc(value);
  if (name == "ssrc-group") return parse_ssrc_group(value);
  if (name == "rtcp-mux") return rtcp_mux = true, kSrsSuccess;
  if (name == "rtcp-rsize") return rtcp_rsize = true, kSrsSuccess;
  if (name == "recvonly") return recvonly = true, kSrsSuccess;
  if (name == "sendonly") return sendonly = true, kSrsSuccess;
  if (name == "sendrecv") return sendrecv = true, kSrsSuccess;
  if (name == "inactive") return inactive = true, kSrsSuccess;
  return session_info.parse_attribute(name, value);
}

// a=extmap:<id>[/<direction>] <uri> [<attributes>] (RFC 8285 section 5); only the URI is kept.
int SrsMediaDesc::parse_extmap(const std::string& value) {
  SrsTextReader r(value);
  int32_t id = 0;
  if (!r.ReadInt32(&id)) return srs_fetch_failed();
  std::string direction;
  if (r.Consume('/') && !r.ReadToken(&direction)) return srs_fetch_failed();
  if (extmaps.count(id)) return srs_error_new(kSrsErrorSdp, "duplicate ext id: %d", id);
  std::string uri;
  if (!r.ReadToken(&uri)) return srs_fetch_failed();
  extmaps[id] = uri;
  if (!direction.empty()) extmap_directions[id] = direction;
  return kSrsSuccess;
}

int SrsMediaDesc::parse_rtpmap(const std::string& value) {
  SrsTextReader r(value);
  int32_t pt = 0;
  if (!r.ReadInt32(&pt)) return srs_fetch_failed();
  SrsMediaPayloadType* payload = find_payload_by_type(pt);
  if (!payload) return srs_error_new(kSrsErrorSdp, "can not find payload %d when pase rtpmap", pt);
  std::string encoding;
  if (!r.ReadToken(&encoding)) return srs_fetch_failed();
  std::vector<std::string> parts = srs_string_split(encoding, "/");
  if (parts.size() < 2) return srs_error_new(kSrsErrorSdp, "invalid rtpmap line=%s", value.c_str());
  payload->encoding_name = parts[0];
  int64_t rate = 0;
  size_t digits = 0;
  while (digits < parts[1].size() && std::isdigit(static_cast<unsigned char>(parts[1][digits]))) {
    ++digits;
  }
  if (!srs_leading_int(parts[1].substr(0, digits), &rate) || rate > std::numeric_limits<int32_t>::max()) {
    rate = 0;
  }
  payload->clock_rate = static_cast<int32_t>(rate);
  if (parts.size() == 3) payload->encoding_param = parts[2];
  return kSrsSuccess;
}

// a=rtcp-fb:<pt> <feedback>, or a=rtcp-fb:* <feedback> for all payloads (RFC 4585 section 4.2).
int SrsMediaDesc::parse_rtcp_fb(const std::string& value) {
  std::string rest = srs_trim_left_blanks(value);
  if (!rest.empty() && rest[0] == '*') {
    std::string fb = srs_trim_left_blanks(std::string_view(rest).substr(1));
    if (!fb.empty()) rtcp_fb_wildcards.push_back(fb);
    return kSrsSuccess;
  }
  SrsTextReader r(value);
  int32_t pt = 0;
  if (!r.ReadInt32(&pt)) return srs_fetch_failed();
  SrsMediaPayloadType* payload = find_payload_by_type(pt);
  if (!payload) return srs_error_new(kSrsErrorSdp, "can not find payload %d when pase rtcp-fb", pt);
  std::string fb = srs_trim_left_blanks(r.Rest());
  if (!fb.empty()) payload->rtcp_fbs.push_back(fb);
  return kSrsSuccess;
}

// The whole parameter text is kept: engines write "a=1; b=2" with blanks.
int SrsMediaDesc::parse_fmtp(const std::string& value) {
  SrsTextReader r(value);
  int32_t pt = 0;
  if (!r.ReadInt32(&pt)) return srs_fetch_failed();
  SrsMediaPayloadType* payload = find_payload_by_type(pt);
  if (!payload) return srs_error_new(kSrsErrorSdp, "can not find payload %d when pase fmtp", pt);
  std::string params = srs_trim_left_blanks(r.Rest());
  if (params.empty()) return srs_fetch_failed();
  payload->fmtp = params;
  return kSrsSuccess;
}

// a=ssrc:<ssrc> <attribute>:<value> (RFC 5576 section 4.1).
int SrsMediaDesc::parse_ssrc(const std::string& value) {
  SrsTextReader r(value);
  uint32_t ssrc = 0;
  if (!r.ReadUint32(&ssrc)) return srs_fetch_failed();
  std::string attribute;
  if (!r.ReadUntil(':', &attribute)) {
    CINDRA_LOG(CINDRA_LOG_ERROR, "fetch with delim failed");
    return kSrsErrorSdp;
  }
  attribute = srs_trim_left_blanks(attribute);
  std::string attr_value = srs_trim_left_blanks(r.Rest());

  SrsSSRCInfo& info = ssrc_info_for(ssrc);
  if (attribute == "cname") {
    info.cname = attr_value;
    info.ssrc = ssrc;
  } else if (attribute == "msid") {
    std::vector<std::string> pieces = srs_string_split(attr_value, " ");
    info.msid = pieces[0];
    if (pieces.size() >= 2) info.msid_appdata = pieces[1];
  } else if (attribute == "mslabel") {
    info.mslabel = attr_value;
  } else if (attribute == "label") {
    info.label = attr_value;
  }
  return kSrsSuccess;
}

// a=ssrc-group:<semantics> <ssrc> ... (RFC 5576 section 4.2).
int SrsMediaDesc::parse_ssrc_group(const std::string& value) {
  SrsTextReader r(value);
  std::string semantic;
  if (!r.ReadToken(&semantic)) return srs_fetch_failed();
  std::string members = srs_trim_left_blanks(r.Rest());
  // A group without members could not be written back.
  if (members.empty()) return srs_fetch_failed();
  std::vector<uint32_t> ssrcs;
  for (const auto& piece : srs_string_split(members, " ")) {
    int64_t v = 0;
    if (!srs_leading_int(piece, &v) || v < 0 || v > std::numeric_limits<uint32_t>::max()) v = 0;
    ssrcs.push_back(static_cast<uint32_t>(v));
  }
  ssrc_groups.emplace_back(semantic, std::move(ssrcs));
  return kSrsSuccess;
}

int SrsMediaDesc::encode(std::ostream& os) const {
  os << "m=" << type << " " << port;
  if (port_count > 0) os << "/" << port_count;
  os << " " << protocol;
  for (const auto& pt : payload_types) os << " " << pt.payload_type;
  os << "\r\n";
  if (!connection.empty()) os << connection << "\r\n";
  int ret = session_info.encode(os);
  if (ret != kSrsSuccess) return ret;
  if (!mid.empty()) os << "a=mid:" << mid << "\r\n";
  if (!msid.empty()) {
    os << "a=msid:" << msid;
    if (!msid_appdata.empty()) os << " " << msid_appdata;
    os << "\r\n";
  }
  for (const auto& [id, uri] : extmaps) {
    os << "a=extmap:" << id;
    auto dir = extmap_directions.find(id);
    if (dir != extmap_directions.end()) os << "/" << dir->second;
    os << " " << uri << "\r\n";
  }
  if (sendonly) os << "a=sendonly\r\n";
  if (recvonly) os << "a=recvonly\r\n";
  if (sendrecv) os << "a=sendrecv\r\n";
  if (inactive) os << "a=inactive\r\n";
  if (rtcp_mux) os << "a=rtcp-mux\r\n";
  if (rtcp_rsize) os << "a=rtcp-rsize\r\n";
  for (const auto& fb : rtcp_fb_wildcards) os << "a=rtcp-fb:* " << fb << "\r\n";
  for (const auto& pt : payload_types) {
    ret = pt.encode(os);
    if (ret != kSrsSuccess) return ret;
  }
  for (const auto& group : ssrc_groups) {
    ret = group.encode(os);
    if (ret != kSrsSuccess) return srs_error_new(ret, "encode ssrc failed");
  }
  for (const auto& info : ssrc_infos) {
    ret = info.encode(os);
    if (ret != kSrsSuccess) return srs_error_new(ret, "encode ssrc failed");
  }
  return kSrsSuccess;
}

SrsMediaPayloadType* SrsMediaDesc::find_payload_by_type(int number) {
  for (auto& pt : payload_types) {
    int64_t v = 0;
    if (!srs_leading_int(pt.payload_type, &v)) v = 0;
    if (v == number) return &pt;
  }
  return nullptr;
}

SrsSSRCInfo& SrsMediaDesc::ssrc_info_for(uint32_t ssrc) {
  for (auto& info : ssrc_infos) {
    if (info.ssrc == ssrc) return info;
  }
  ssrc_infos.emplace_back(ssrc);
  return ssrc_infos.back();
}

std::vector<SrsMediaPayloadType> SrsMediaDesc::find_payloads_by_name(const std::string& name) const {
  const std::string lower = MapCase(name, ::tolower);
  const std::string upper = MapCase(name, ::toupper);
  std::vector<SrsMediaPayloadType> found;
  for (const auto& pt : payload_types) {
    if (pt.encoding_name == lower || pt.encoding_name == upper) found.push_back(pt);
  }
  return found;
}

int SrsMediaDesc::update_flexfec_ssrc(uint32_t video_ssrc, uint32_t flexfec_ssrc) {
  for (auto& group : ssrc_groups) {
    if (group.semantic != "FEC-FR" || group.ssrcs.size() < 2) continue;
    group.ssrcs[0] = video_ssrc;
    group.ssrcs[1] = flexfec_ssrc;
    CINDRA_LOG(CINDRA_LOG_INFO, "update_flexfec_ssrc, video:%u, flexfec:%u", video_ssrc, flexfec_ssrc);
  }
  return kSrsSuccess;
}

int SrsMediaDesc::set_ssrc_all(uint32_t ssrc) {
  for (auto& info : ssrc_infos) info.ssrc = ssrc;
  return kSrsSuccess;
}

int SrsMediaDesc::set_ssrc_pair(uint32_t first, uint32_t second) {
  if (ssrc_infos.empty()) return kSrsSuccess;
  ssrc_infos[0].ssrc = first;
  if (ssrc_infos.size() >= 2) ssrc_infos[1].ssrc = second;
  return kSrsSuccess;
}
