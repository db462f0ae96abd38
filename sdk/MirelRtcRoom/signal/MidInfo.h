#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One stream of a remote feed (or of the local publisher). Two records are equal when their
// feedMid strings are. Guarded by the owning signal channel's lock.
class MidInfo {
 public:
  std::optional<int64_t> feedId;
  std::optional<std::string> feedMid;
  std::optional<std::string> mid;  // media section in the local subscriber connection
  std::optional<std::string> type;  // "audio", "video" or "data"
  std::optional<std::string> desc;  // "video", "audio", "video_screen" or "audio_screen"
  std::optional<std::string> ssrc;
  std::optional<std::string> dispaly;
  int64_t bitrate = 0;
  bool isActive = false;
  bool isSubScribed = false;

  bool operator==(const MidInfo& other) const { return feedMid == other.feedMid; }

  // One entry of a publisher's "streams" list.
  static std::shared_ptr<MidInfo> infoWithStreamDict(const Json::Value& dict);
  // One entry of the "streams" list sent to the subscriber handle.
  static std::shared_ptr<MidInfo> infoWithFeedStreamDict(const Json::Value& dict);
  // One record per element that is an object, in order.
  static std::vector<std::shared_ptr<MidInfo>> infosWithFeedStreamDicts(const Json::Value& array);

  // The description rule: video unless "video_screen", audio unless "audio_screen", else as given.
  static std::optional<std::string> descriptionFor(const std::optional<std::string>& type,
                                                   const std::optional<std::string>& given);
};
