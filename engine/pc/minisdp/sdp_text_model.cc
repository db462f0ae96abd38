#include "engine/pc/minisdp/sdp_text_model.h"

#include <string>

namespace webrtc {

std::string SdpCodec::GetFmtp(const std::string& key, const std::string& default_value) const {
  auto it = fmtp.find(key);
  return it == fmtp.end() ? default_value : it->second;
}

void SdpCodec::AddFmtp(const std::string& key, const std::string& value) {
  fmtp.emplace(key, value);
}

std::string SdpSsrc::GetAttribute(const std::string& key) const {
  auto it = attributes.find(key);
  return it == attributes.end() ? std::string() : it->second;
}

void SdpSsrc::SetAttribute(const std::string& key, const std::string& value) {
  attributes[key] = value;
}

void SdpMedia::SetAttribute(const std::string& name, const std::string& value) {
  attributes[name] = value;
}

void SdpMedia::PairRtxCodecs(const std::map<uint8_t, uint8_t>& pairs) {
  for (const auto& [rtx_pt, associated_pt] : pairs) {
    auto rtx = codecs.find(rtx_pt);
    auto primary = codecs.find(associated_pt);
    if (rtx == codecs.end() || primary == codecs.end())
      continue;
    rtx->second->AddFmtp("apt", std::to_string(associated_pt));
    rtx->second->apt = associated_pt;
    primary->second->rtx_payload_type = rtx_pt;
  }
}

void SdpSession::SetAttribute(const std::string& name, const std::string& value) {
  attributes[name] = value;
}

}  // namespace webrtc
