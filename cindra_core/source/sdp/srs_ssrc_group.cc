/*
 * Writes one group line, such as "a=ssrc-group:FID 1 2", and rejects an empty semantic or member
 * list before writing anything.
 */
#include "cindra_core/source/sdp/srs_ssrc_group.h"

#include "cindra_core/source/sdp/srs_sdp_text.h"

int SrsSSRCGroup::encode(std::ostream& os) const {
  if (semantic.empty()) return srs_error_new(kSrsErrorSdp, "invalid semantics");
  if (ssrcs.empty()) return srs_error_new(kSrsErrorSdp, "invalid ssrcs");
  os << "a=ssrc-group:" << semantic;
  for (uint32_t s : ssrcs) os << " " << s;
  os << "\r\n";
  return kSrsSuccess;
}
