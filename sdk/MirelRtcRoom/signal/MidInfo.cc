/*
 * Turns signalling JSON into MidInfo records. The two dict builders start from an empty record and
 * fill it through the helpers below, so a missing or wrongly typed key leaves that field unset
 * instead of failing, and a value that is no object gives a record with defaults. Both pass the
 * raw description through descriptionFor, which needs the type to be read first.
 */
#include "sdk/MirelRtcRoom/signal/MidInfo.h"

namespace {

std::optional<std::string> text(const Json::Value& dict, const char* key) {
  const Json::Value& v = dict[key];
  if (v.isString()) return v.asString();
  return std::nullopt;
}

std::optional<int64_t> number(const Json::Value& dict, const char* key) {
  // The const operator[] of jsoncpp adds nothing for an absent key and yields a null value, which
  // fails each test below; a fraction such as 7.9 is cut to 7.
  const Json::Value& v = dict[key];
  if (v.isInt64()) return v.asInt64();
  if (v.isUInt64()) return static_cast<int64_t>(v.asUInt64());
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  return std::nullopt;
}

bool flag(const Json::Value& dict, const char* key) {
  const Json::Value& v = dict[key];
  if (v.isBool()) return v.asBool();
  // Numbers count as well as booleans, so 1 is true and 0 is false; a string such as "true" is
  // false.
  if (v.isNumeric()) return v.asDouble() != 0;
  return false;
}

}  // namespace

std::optional<std::string> MidInfo::descriptionFor(const std::optional<std::string>& type,
                                                   const std::optional<std::string>& given) {
  // A type of video with "audio_screen" given still becomes "video".
  if (type == "video") return given == "video_screen" ? given : std::optional<std::string>("video");
  if (type == "audio") return given == "audio_screen" ? given : std::optional<std::string>("audio");
  return given;
}

std::shared_ptr<MidInfo> MidInfo::infoWithStreamDict(const Json::Value& dict) {
  auto info = std::make_shared<MidInfo>();
  if (!dict.isObject()) return info;
  // Here "mid" is the publisher's own id and goes to feedMid; in infoWithFeedStreamDict the same
  // key fills mid, and feedMid comes from "feed_mid".
  info->feedMid = text(dict, "mid");
  info->type = text(dict, "type");
  info->desc = descriptionFor(info->type, text(dict, "description"));
  info->isActive = flag(dict, "active");
  return info;
}

std::shared_ptr<MidInfo> MidInfo::infoWithFeedStreamDict(const Json::Value& dict) {
  auto info = std::make_shared<MidInfo>();
  if (!dict.isObject()) return info;
  info->feedId = number(dict, "feed_id");
  info->feedMid = text(dict, "feed_mid");
  info->dispaly = text(dict, "feed_display");
  info->mid = text(dict, "mid");
  info->type = text(dict, "type");
  info->desc = descriptionFor(info->type, text(dict, "feed_stream_description"));
  info->isActive = flag(dict, "active");
  return info;
}

std::vector<std::shared_ptr<MidInfo>> MidInfo::infosWithFeedStreamDicts(const Json::Value& array) {
  std::vector<std::shared_ptr<MidInfo>> infos;
  if (!array.isArray()) return infos;
  for (const auto& entry : array) {
    // Other elements are skipped, so a record's index can be lower than its index in the array.
    if (entry.isObject()) infos.push_back(infoWithFeedStreamDict(entry));
  }
  return infos;
}
