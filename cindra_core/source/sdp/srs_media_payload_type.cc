#include "cindra_core/source/sdp/srs_media_payload_type.h"

#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp_text.h"

int SrsMediaPayloadType::encode(std::ostream& os) const {
  int64_t number = 0;
  if (!srs_leading_int(payload_type, &number) || (encoding_name.empty() && clock_rate == 0)) {
    CINDRA_LOG(CINDRA_LOG_INFO, "SrsMediaPayloadType::encode ignore payload:%s", payload_type.c_str());
    return kSrsSuccess;
  }
  os << "a=rtpmap:" << payload_type << " " << encoding_name << "/" << clock_rate;
  if (!encoding_param.empty()) os << "/" << encoding_param;
  os << "\r\n";
  for (const auto& fb : rtcp_fbs) os << "a=rtcp-fb:" << payload_type << " " << fb << "\r\n";
  if (!fmtp.empty()) os << "a=fmtp:" << payload_type << " " << fmtp << "\r\n";
  return kSrsSuccess;
}
