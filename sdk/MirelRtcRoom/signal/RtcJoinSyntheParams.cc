#include "sdk/MirelRtcRoom/signal/RtcJoinSyntheParams.h"

#include "sdk/MirelRtcRoom/signal/RtcSignalJson.h"

namespace RtcJoinSyntheParams {

Json::Value toJson(const SyntheSdpParams& p) {
  Json::Value v(Json::objectValue);
  v["ip"] = p.ip;
  v["port"] = Json::Int64(p.port);
  v["iceUfrag"] = p.iceUfrag;
  v["icePwd"] = p.icePwd;
  v["dtlsRole"] = p.dtlsRole;
  v["fingerprint"] = p.fingerprint;
  return v;
}

std::optional<SyntheSdpParams> fromJson(const Json::Value& v) {
  using namespace RtcSignalJson;
  auto ip = text(member(v, "ip"));
  auto port = number(member(v, "port"));
  if (!ip || !port) return std::nullopt;
  return SyntheSdpParams::initWithIp(*ip, *port, text(member(v, "iceUfrag")).value_or(""),
                                     text(member(v, "icePwd")).value_or(""), text(member(v, "dtlsRole")).value_or(""),
                                     text(member(v, "fingerprint")).value_or(""));
}

}  // namespace RtcJoinSyntheParams
