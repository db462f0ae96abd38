#pragma once

#include <map>
#include <optional>
#include <string>

// Legacy constraints: mandatory and optional key/value texts.
class MCloudRTCMediaConstraints {
 public:
  MCloudRTCMediaConstraints() = default;
  MCloudRTCMediaConstraints(std::map<std::string, std::string> mandatory, std::map<std::string, std::string> optional)
      : mandatory_(std::move(mandatory)), optional_(std::move(optional)) {}
  static MCloudRTCMediaConstraints initWithMandatoryConstraints(std::map<std::string, std::string> mandatory,
                                                                std::map<std::string, std::string> optional) {
    return MCloudRTCMediaConstraints(std::move(mandatory), std::move(optional));
  }

  const std::map<std::string, std::string>& mandatory() const { return mandatory_; }
  const std::map<std::string, std::string>& optional() const { return optional_; }
  // Mandatory first, then optional.
  std::optional<std::string> valueForKey(const std::string& key) const;
  // "true"/"false" of a key; `fallback` when absent or neither.
  bool boolForKey(const std::string& key, bool fallback) const;

 private:
  std::map<std::string, std::string> mandatory_;
  std::map<std::string, std::string> optional_;
};

extern const char kMCloudRTCMediaConstraintsOfferToReceiveAudio[];  // "OfferToReceiveAudio"
extern const char kMCloudRTCMediaConstraintsOfferToReceiveVideo[];  // "OfferToReceiveVideo"
extern const char kMCloudRTCMediaConstraintsIceRestart[];           // "IceRestart"
extern const char kMCloudRTCMediaConstraintsValueTrue[];
extern const char kMCloudRTCMediaConstraintsValueFalse[];
