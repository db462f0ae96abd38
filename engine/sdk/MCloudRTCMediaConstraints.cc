#include "engine/sdk/MCloudRTCMediaConstraints.h"

const char kMCloudRTCMediaConstraintsOfferToReceiveAudio[] = "OfferToReceiveAudio";
const char kMCloudRTCMediaConstraintsOfferToReceiveVideo[] = "OfferToReceiveVideo";
const char kMCloudRTCMediaConstraintsIceRestart[] = "IceRestart";
const char kMCloudRTCMediaConstraintsValueTrue[] = "true";
const char kMCloudRTCMediaConstraintsValueFalse[] = "false";

std::optional<std::string> MCloudRTCMediaConstraints::valueForKey(const std::string& key) const {
  if (auto it = mandatory_.find(key); it != mandatory_.end()) return it->second;
  if (auto it = optional_.find(key); it != optional_.end()) return it->second;
  return std::nullopt;
}

bool MCloudRTCMediaConstraints::boolForKey(const std::string& key, bool fallback) const {
  auto v = valueForKey(key);
  if (!v) return fallback;
  if (*v == "true") return true;
  if (*v == "false") return false;
  return fallback;
}
