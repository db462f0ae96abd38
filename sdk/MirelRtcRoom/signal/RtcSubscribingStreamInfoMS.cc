#include "sdk/MirelRtcRoom/signal/RtcSubscribingStreamInfoMS.h"

Json::Value RtcSubscribingStreamInfoMS::getSignalInfo() const {
  Json::Value list(Json::arrayValue);
  for (const auto& info : midInfoList) {
    if (!info || !info->feedMid || info->feedMid->empty()) continue;
    Json::Value entry(Json::objectValue);
    entry["mid"] = *info->feedMid;
    entry["description"] = info->desc.value_or("");
    if (info->bitrate > 0) entry["bitrate"] = Json::Int64(info->bitrate);
    list.append(entry);
  }
  return list;
}
