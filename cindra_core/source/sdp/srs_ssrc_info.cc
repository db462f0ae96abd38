/*
 * Writes an SSRC as a=ssrc lines, or as a single y= line for GB28181, and refuses SSRC 0 before
 * any output.
 */
#include "cindra_core/source/sdp/srs_ssrc_info.h"

#include "cindra_core/source/sdp/srs_sdp_text.h"

int SrsSSRCInfo::encode(std::ostream& os) const {
  if (ssrc == 0) return srs_error_new(kSrsErrorSdp, "invalid ssrc");
  if (label == "gb28181") {
    // The stored text is preferred because std::to_string would drop leading zeros.
    os << "y=" << (cname.empty() ? std::to_string(ssrc) : cname) << "\r\n";
    return kSrsSuccess;
  }
  os << "a=ssrc:" << ssrc << " cname:" << cname << "\r\n";
  if (!msid.empty()) {
    os << "a=ssrc:" << ssrc << " msid:" << msid;
    if (!msid_appdata.empty()) os << " " << msid_appdata;
    os << "\r\n";
  }
  if (!mslabel.empty()) os << "a=ssrc:" << ssrc << " mslabel:" << mslabel << "\r\n";
  if (!label.empty()) os << "a=ssrc:" << ssrc << " label:" << label << "\r\n";
  return kSrsSuccess;
}
