/*
 * Fills a live push target and turns it into the JSON object for signalling; isEnable, isReocrding
 * and avParam have no influence on that object.
 */
#include "sdk/MirelRtcRoom/model/LiveServerInfo.h"

#include <utility>

LiveServerInfo::LiveServerInfo(std::string url, bool isMix, bool isRecording,
                               std::string mixTemplate)
    : isEnable(true),
      url(std::move(url)),
      mixTemplate(std::move(mixTemplate)),
      isMix(isMix),
      isReocrding(isRecording) {}

Json::Value LiveServerInfo::getSignalInfo() const {
  if (url.empty()) return Json::Value::nullSingleton();
  Json::Value info(Json::objectValue);
  info["url"] = url;
  info["mix"] = isMix;
  // An empty template is replaced only in the output; the field itself stays empty.
  info["mixTemplate"] = mixTemplate.empty() ? std::string(kDefaultMixTemplate) : mixTemplate;
  return info;
}
