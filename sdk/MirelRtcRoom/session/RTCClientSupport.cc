/*
 * Converts between the session's records, JSON and engine types without keeping any state. On the
 * way out, transceivers become stream records and descriptions become JSON; on the way in, a
 * remote JSEP is adjusted to the client settings and can be turned into an engine description. The
 * remaining helpers prepare text for logs and reports, carry tracks through an opaque handle and
 * parse statistics numbers.
 */
#include "sdk/MirelRtcRoom/session/RTCClientSupport.h"

#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "sdk/MirelRtcRoom/model/RtcRemoteSdpAdjust.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalLogMask.h"
#include "sdk/util/RTCSDPUtils.h"

#include <cstdint>

std::shared_ptr<RtcSubscribingStreamInfoMS> RtcOfferStreamWithPeerConnection(const MCloudRTCPeerConnection& pc) {
  auto info = std::make_shared<RtcSubscribingStreamInfoMS>();
  std::vector<std::shared_ptr<MidInfo>> list;
  for (const auto& transceiver : pc.transceivers()) {
    // The records gathered so far are dropped as well, since the list is attached only after the
    // loop; callers never see a partial list.
    if (!transceiver || !transceiver->sender()) return info;
    auto mid = std::make_shared<MidInfo>();
    mid->feedMid = transceiver->mid();
    auto track = transceiver->sender()->track();
    // A sender without a track still gets a record: its mid is kept, its description is empty and
    // no bitrate is set.
    const std::string id = track ? track->trackId() : "";
    if (id == "ARDAMSa0") mid->desc = "audio";
    else if (id == "ARDAMSv0") mid->desc = "video";
    else if (id == "ARDAMSa1") mid->desc = "audio_screen";
    else if (id == "ARDAMSv1") mid->desc = "video_screen";
    else mid->desc = "";
    // Decided by the track's kind rather than its id, so camera and screen video both get the
    // value, as does a video track with an unknown id.
    if (track && track->kind() == kMCloudRTCMediaStreamTrackKindVideo) mid->bitrate = 40000;
    list.push_back(std::move(mid));
  }
  info->midInfoList = std::move(list);
  return info;
}

std::vector<std::shared_ptr<MidInfo>> RtcBuildMidInfo(int64_t type, std::optional<int64_t> feedId,
                                                      const std::string& userName) {
  auto info = std::make_shared<MidInfo>();
  info->feedId = feedId;
  if (type == 1) {
    info->type = "video";
    info->desc = userName == "video_screen" ? "video_screen" : "video";
  } else if (type == 0) {
    info->type = "audio";
    info->desc = "audio";
  }
  // The result holds exactly one record for every type; for types other than 0 and 1 just the feed
  // id is filled in.
  return {info};
}

Json::Value RtcProcessRemoteJsep(const RtcRoomClientData& clientData, const Json::Value& jsep) {
  RtcRemoteSdpAdjustOptions options;
  options.isEnableHighProfile = clientData.isEnableHighProfile;
  options.audioBitrate = clientData.audioBitrate;
  options.audioChannelTransport = clientData.audioChannelTransport;
  options.audioBitrateMode = clientData.audioBitrateMode;
  return RtcRemoteSdpAdjustProcessRemoteJsep(jsep, options);
}

std::shared_ptr<MCloudRTCSessionDescription> RtcDescriptionFromJSON(const Json::Value& jsep) {
  auto description = RTCSDPUtils::descriptionFromJSONDictionary(jsep);
  if (!description) return nullptr;
  // Two checks are needed: the dictionary may not parse at all, or it may parse with a type string
  // the engine does not know.
  auto type = MCloudRTCSessionDescription::typeForString(description->type);
  if (!type) return nullptr;
  return MCloudRTCSessionDescription::initWithType(*type, description->sdp);
}

Json::Value RtcJSONFromDescription(const MCloudRTCSessionDescription& description) {
  Json::Value v(Json::objectValue);
  v["type"] = MCloudRTCSessionDescription::stringForType(description.type());
  v["sdp"] = description.sdp();
  return v;
}

std::string RtcErrorText(const std::shared_ptr<MCloudRTCError>& error) {
  return error ? error->message : std::string("(null)");
}

std::string RtcMaskSdpSecrets(const std::string& sdp) { return RtcSignalLogMask::maskSdp(sdp); }

std::string RtcMaskedJsep(const Json::Value& jsep) {
  // jsoncpp's get() throws on arrays and scalars, so anything but an object is answered first.
  // Fields that are not strings become empty text, because asString() can throw too.
  if (!jsep.isObject()) return "(null)";
  const std::string type = jsep.get("type", "").isString() ? jsep.get("type", "").asString() : "";
  const std::string sdp = jsep.get("sdp", "").isString() ? jsep.get("sdp", "").asString() : "";
  return "{type: " + type + ", sdp: " + RtcMaskSdpSecrets(sdp) + "}";
}

RtcMediaTrack RtcMediaTrackFromTrack(const std::shared_ptr<MCloudRTCMediaStreamTrack>& track) {
  // The void pointer shares ownership with the original, so the track lives as long as the handle
  // does.
  return std::static_pointer_cast<void>(track);
}

std::shared_ptr<MCloudRTCMediaStreamTrack> RtcTrackFromMediaTrack(const RtcMediaTrack& track) {
  // The cast is unchecked: pass only handles made by RtcMediaTrackFromTrack().
  return std::static_pointer_cast<MCloudRTCMediaStreamTrack>(track);
}

int64_t RtcLeadingInt(const std::optional<std::string>& text) {
  if (!text) return 0;
  size_t i = 0;
  const std::string& s = *text;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Stops before a further digit could overflow and returns the digits read so far: twenty nines
    // give eighteen nines.
    if (value > (INT64_MAX - 9) / 10) break;  // saturate instead of overflowing
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}
