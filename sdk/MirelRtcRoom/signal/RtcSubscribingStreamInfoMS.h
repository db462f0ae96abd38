#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/signal/MidInfo.h"

// One remote feed with its streams in the server's order, or the local publisher's stream set.
// Guarded by the owning signal channel's lock.
class RtcSubscribingStreamInfoMS {
 public:
  std::optional<int64_t> streamId;  // the publishing user's id
  std::optional<std::string> display;
  std::optional<std::string> attribute;
  bool isSubScribedBegin = false;
  std::vector<std::shared_ptr<MidInfo>> midInfoList;

  // The stream list as it travels to the server: [{"mid", "description"[, "bitrate"]}] for each
  // stream with a non-empty feedMid.
  Json::Value getSignalInfo() const;
};
