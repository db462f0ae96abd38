/*
 * Turns an SDP summary into JSON, writing a section only for a record that exists, so a missing
 * stream shows as a missing key and not as default values.
 */
#include "sdk/MirelRtcRoom/signal/RtcSdpParserResult.h"

namespace {
Json::Value mediaJson(const RtcSdpMediaResult& m) {
  Json::Value v(Json::objectValue);
  v["pt"] = m.pt;
  v["mid"] = m.mid;
  // A null SSRC leaves the key out; otherwise it keeps its type.
  if (!m.ssrc.isNull()) v["ssrc"] = m.ssrc;
  return v;
}
}  // namespace

Json::Value RtcSdpParserResult::toJson() const {
  Json::Value v(Json::objectValue);
  if (ice) {
    Json::Value i(Json::objectValue);
    i["ufrag"] = ice->ufrag;
    i["pwd"] = ice->pwd;
    i["fingerprint"] = ice->fingerprint;
    i["type"] = ice->type;
    v["ice"] = i;
  }
  if (audio) v["audio"] = mediaJson(*audio);
  if (video) v["video"] = mediaJson(*video);
  if (flexfec) {
    Json::Value f(Json::objectValue);
    f["pt"] = flexfec->pt;
    f["clockRate"] = flexfec->clockRate;
    if (!flexfec->ssrc.isNull()) f["ssrc"] = flexfec->ssrc;
    v["flexfec"] = f;
  }
  return v;
}
