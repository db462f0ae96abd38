// The pruned one-shot join: "mrtc_join" out, "mrtc_joined" in. Runs on the thread that delivers
// transport events (the reply) or the media channel's caller (the request).

#include <string>

#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"
#include "sdk/MirelRtcRoom/signal/RtcJoinSyntheParams.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalJson.h"
#include "sdk/util/RTCLogging.h"

using RtcSignalJson::member;
using RtcSignalJson::number;
using RtcSignalJson::text;

namespace {

// Sent beside the body in the "info" part of the request, not inside it.
constexpr const char* kJoinVersion = "mrtc_v4";

// Maps the login's key exchange method to the join's name for it; values other than 2 and 3 give
// "dtls".
std::string encryptModeName(int64_t keyExchangeMethod) {
  if (keyExchangeMethod == 3) return "none";
  if (keyExchangeMethod == 2) return "sdes";
  return "dtls";
}

// Leaves the key out when the value is missing or not text, so the server never gets an explicit
// null.
void setIfText(Json::Value& dict, const char* key, const Json::Value& value) {
  if (value.isString()) dict[key] = value;
}

// The summary's SSRC ("as found": text or number) as an integer; absent when it is neither.
void setSsrc(Json::Value& dict, const char* key, const Json::Value& ssrc) {
  // An SSRC given as the text "1234" and one given as the number 1234 both end up as the integer.
  if (auto v = number(ssrc)) dict[key] = Json::Int64(*v);
}

// ICE credentials and the DTLS or SDES keys of one participant, from its summary.
Json::Value transportInfo(const Json::Value& result, int64_t keyExchangeMethod) {
  Json::Value info(Json::objectValue);
  const Json::Value& ice = member(result, "ice");
  setIfText(info, "clientIceUfrag", member(ice, "ufrag"));
  setIfText(info, "clientIcePwd", member(ice, "pwd"));
  // The summary reuses "fingerprint" and "type" for both schemes: under SDES they hold the key and
  // the crypto suite, under DTLS the fingerprint and its hash name. With method 3 neither set is
  // sent.
  if (keyExchangeMethod == 2) {
    info["clientSdesTag"] = "0";
    info["clientSdesKeyMethod"] = "inline";
    setIfText(info, "clientSdesKeyInfo", member(ice, "fingerprint"));
    setIfText(info, "clientSdesSuite", member(ice, "type"));
  } else if (keyExchangeMethod != 3) {
    setIfText(info, "clientDtlsFingerprint", member(ice, "fingerprint"));
    setIfText(info, "clientDtlsHashing", member(ice, "type"));
    // As the offering side, the client leaves the choice of DTLS role to the server.
    info["clientDtlsRole"] = "actpass";
  }
  info["audioLevelExtId"] = 1;
  return info;
}

// In other channel modes the keys are absent, not false.
void addKcp(Json::Value& participant, const RtcRoomClientData& data) {
  if (data.signalChannelMode != 2) return;
  participant["kcpDatachannel"] = true;
  participant["kcpConv"] = data.kcpChannelConv;
}

// Returns null when there is no live info or its "url" is empty, and the callers then leave "rtmp"
// out.
Json::Value liveInfo(const std::shared_ptr<LiveServerInfo>& info) {
  if (!info) return Json::Value();
  Json::Value v = info->getSignalInfo();
  const Json::Value& url = member(v, "url");
  if (!url.isString() || url.asString().empty()) return Json::Value();
  return v;
}

}  // namespace

// Builds the whole join in one message: login and room settings, then a publisher and a subscriber
// participant, each with its transport data and streams. It stores the pending transaction, sends
// the message and, if the carrier takes it, starts the login timer. processJoinedMessage handles
// the answer.
void RtcSignalChannelMS::joinRtcRoomV4(const Json::Value& pubResult, const Json::Value& subResult,
                                       int64_t subscribeMode, const std::vector<uint32_t>& videoSsrcs,
                                       const std::vector<uint32_t>& audioSsrcs,
                                       const std::vector<uint32_t>& flexfecSsrcs, bool screenShareing) {
  std::shared_ptr<RtcRoomClientData> data;
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Both pointers are copied, so they stay valid through the long build below without holding
    // the lock.
    data = clientData_;
    settings = settings_;
  }
  if (!data || !settings) {
    RTCLogError("mrtc_join: channel not set up");
    return;
  }
  auto transaction = RtcJanusTransaction::initWithMrtc("mrtc_join");
  // Registered before sending, so that the record exists however quickly the reply arrives; a
  // refused send removes it again.
  registerTransaction(transaction);

  // Screen sharing forces both streams into the publisher part; the subscriber part further down
  // asks the settings alone.
  const bool hasAudio = settings->hasAudio() || screenShareing;
  const bool hasVideo = settings->hasVideo() || screenShareing;
  const std::string videoCodec = settings->getVideoCodec();
  const std::string audioCodec = settings->audioCodecName();
  const std::string encryptMode = encryptModeName(data->keyExchangeMethod);

  Json::Value body(Json::objectValue);
  body["appId"] = data->appId;
  body["roomName"] = data->roomName;
  body["userId"] = Json::Int64(data->userId);
  body["display"] = data->nickName;
  body["token"] = data->tokenStr;
  Json::Value sessionConfig(Json::objectValue);
  sessionConfig["mediaserverip"] = data->mediaServerIp;
  sessionConfig["sdktag"] = RtcRoomConstraints::version();
  body["sessionConfig"] = sessionConfig;
  Json::Value roomConfig(Json::objectValue);
  roomConfig["videoCodec"] = videoCodec;
  roomConfig["audioCodec"] = audioCodec;
  // 1 gives "auto", 2 "audio_auto", any other value "manual".
  roomConfig["subscribeMode"] = subscribeMode == 1 ? "auto" : subscribeMode == 2 ? "audio_auto" : "manual";
  Json::Value roomRtmp = liveInfo(data->roomTransInfo);
  if (!roomRtmp.isNull()) roomConfig["rtmp"] = roomRtmp;
  body["roomConfig"] = roomConfig;

  Json::Value participants(Json::arrayValue);
  // The summary is null when nothing is published, and the participant is then left out.
  if (pubResult.isObject()) {
    Json::Value pub(Json::objectValue);
    pub["ptype"] = "publisher";
    Json::Value anchorRtmp = liveInfo(data->anchorTransInfo);
    if (!anchorRtmp.isNull()) pub["rtmp"] = anchorRtmp;
    // An empty index cannot be told from an unset one here; it is left out.
    if (!data->mixLayoutPositionIndex.empty()) pub["window_id_in_bypass"] = data->mixLayoutPositionIndex;
    pub["encryptMode"] = encryptMode;
    addKcp(pub, *data);
    Json::Value info = transportInfo(pubResult, data->keyExchangeMethod);
    info["transportWideCcExtId"] = 4;
    info["midExtId"] = 10;
    Json::Value streams(Json::arrayValue);
    // Numbers the publisher's streams without gaps: audio 0, video 1, data 2. With audio alone,
    // data becomes 1.
    int n = 0;
    if (hasAudio) {
      const Json::Value& audio = member(pubResult, "audio");
      Json::Value s(Json::objectValue);
      // The mid comes from the local SDP, as the server must name the stream the same way; mindex
      // is only its position here.
      setIfText(s, "mid", member(audio, "mid"));
      s["mindex"] = n++;
      s["type"] = "audio";
      s["codec"] = audioCodec;
      if (auto pt = number(member(audio, "pt"))) s["pt"] = Json::Int64(*pt);
      setSsrc(s, "ssrc", member(audio, "ssrc"));
      streams.append(s);
    }
    if (hasVideo) {
      const Json::Value& video = member(pubResult, "video");
      Json::Value s(Json::objectValue);
      setIfText(s, "mid", member(video, "mid"));
      s["mindex"] = n++;
      s["type"] = "video";
      s["codec"] = videoCodec;
      if (auto pt = number(member(video, "pt"))) s["pt"] = Json::Int64(*pt);
      setSsrc(s, "ssrc", member(video, "ssrc"));
      const Json::Value& fec = member(pubResult, "flexfec");
      // FEC is described only if its SSRC is usable; without one, payload type and clock rate are
      // left out as well.
      if (number(member(fec, "ssrc"))) {
        setSsrc(s, "flexfecSsrc", member(fec, "ssrc"));
        if (auto pt = number(member(fec, "pt"))) s["flexfecPt"] = Json::Int64(*pt);
        if (auto rate = number(member(fec, "clockRate"))) s["flexfecRate"] = Json::Int64(*rate);
      }
      streams.append(s);
    }
    Json::Value dataStream(Json::objectValue);
    // The data stream has no entry in the summary, so its mid is made from its position.
    dataStream["mid"] = std::to_string(n);
    dataStream["mindex"] = n;
    dataStream["type"] = "data";
    streams.append(dataStream);
    info["streams"] = streams;
    pub["sdpInfo"] = info;
    participants.append(pub);
  }
  if (subResult.isObject()) {
    Json::Value sub(Json::objectValue);
    sub["ptype"] = "subscriber";
    sub["encryptMode"] = encryptMode;
    Json::Value info = transportInfo(subResult, data->keyExchangeMethod);
    const auto audioPt = number(member(member(subResult, "audio"), "pt"));
    const auto videoPt = number(member(member(subResult, "video"), "pt"));
    Json::Value streams(Json::arrayValue);
    int i = 0;
    // Each slot pairs an audio with a video SSRC, so the shorter list sets the count even if only
    // one medium is enabled: 3 audio and 2 video SSRCs give 2 slots.
    for (size_t j = 0; j < audioSsrcs.size() && j < videoSsrcs.size(); ++j) {
      // Takes the next number for both mid and mindex. The counter is captured by reference, so it
      // runs on across slots: with both media and 2 slots the order is audio 0, video 1, data 2,
      // audio 3, video 4.
      auto entry = [&i](const char* type) {
        Json::Value s(Json::objectValue);
        s["mid"] = std::to_string(i);
        s["mindex"] = i++;
        s["type"] = type;
        return s;
      };
      if (settings->hasAudio()) {
        Json::Value s = entry("audio");
        s["codec"] = audioCodec;
        if (audioPt) s["pt"] = Json::Int64(*audioPt);
        s["ssrc"] = Json::UInt(audioSsrcs[j]);
        streams.append(s);
      }
      if (settings->hasVideo()) {
        Json::Value s = entry("video");
        s["codec"] = videoCodec;
        if (videoPt) s["pt"] = Json::Int64(*videoPt);
        s["ssrc"] = Json::UInt(videoSsrcs[j]);
        // The FEC list may be shorter than the others; slots past its end are sent without FEC
        // fields.
        if (j < flexfecSsrcs.size()) {
          s["flexfecSsrc"] = Json::UInt(flexfecSsrcs[j]);
          s["flexfecPt"] = 35;
          s["flexfecRate"] = 90000;
        }
        streams.append(s);
      }
      // There is one data stream for the whole connection, placed after the media of the first
      // slot. Without any slot there is none.
      if (j == 0) streams.append(entry("data"));
    }
    info["streams"] = streams;
    sub["sdpInfo"] = info;
    sub["streamCreateMode"] = "pre_create";
    addKcp(sub, *data);
    participants.append(sub);
  }
  body["participants"] = participants;

  Json::Value info(Json::objectValue);
  info["version"] = kJoinVersion;
  platform::Error refusal;
  if (!sendMessage(transaction, body, info, &refusal)) {
    bool open, joined;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      // No reply can come for a message that was not sent, so its transaction is dropped. State
      // and session id are read under the same lock, to judge the refusal from one consistent
      // picture.
      transDict_.erase(transaction->tid());
      open = socket_ && signalChannelStates_ == kStateOpen;
      joined = sessionId_.has_value();
    }
    if (!open) {
      // Not lost: the room state stays, and the join is asked again once the channel opens.
      RTCLogWarning("mrtc_join refused: signalling not open");
      return;
    }
    // The carrier refused it (reported with its error): the login cannot go on, and a join too
    // large for the carrier would not fit at the next attempt either.
    if (!joined) {
      // With a session id already held, a refused join leaves the channel state alone. Otherwise
      // size decides: too large gives kStateRefused, any other error kStateFailed.
      updateChannelState(refusal.code == RtcSignalChannelTransport::kErrorTooLarge ? kStateRefused : kStateFailed);
    }
    return;
  }
  // Set only once the carrier has accepted the join; a refusal leaves the previous value.
  // processJoinedMessage moves it on to 3.
  data->roomState = 2;
  startLoginTimer(transaction->tid());
}

// Stores the ids from the join reply and passes each participant's server description to the
// session. Session and room id are stored first, because mockRemoteSdp reads them back from the
// members for its reports.
void RtcSignalChannelMS::processJoinedMessage(const Json::Value& message) {
  std::shared_ptr<RtcRoomClientData> data;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data = clientData_;
    if (auto session = number(member(message, "session_id"))) sessionId_ = *session;
  }
  const Json::Value& body = member(message, "data");
  if (body.isObject()) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (auto room = number(member(body, "roomId"))) roomId_ = *room;
    }
    const Json::Value& server = member(body, "mediaserver");
    const Json::Value& participants = member(body, "participants");
    if (participants.isArray()) {
      for (const auto& p : participants) {
        const auto ptype = text(member(p, "ptype"));
        const auto handle = number(member(p, "handleId"));
        const Json::Value& sdpInfo = member(p, "sdpInfo");
        if (ptype == "publisher") {
          {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            // Assigned even when the reply has no handle, so an old handle from an earlier join
            // does not survive.
            handleIdPublisher_ = handle;
          }
          if (sdpInfo.isObject() && handle) {
            // Records the local user as neither remote nor streaming; this needs the login data
            // for id and name.
            if (data) allocRoomUserInfo(data->userId, data->nickName, false, false);
            if (delegate()) mockRemoteSdp(1, *handle, server, sdpInfo);
          }
        } else if (ptype == "subscriber") {
          {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            handleIdSubScriber_ = handle;
          }
          // Kind 3 marks the subscriber, as 1 marks the publisher. Without a handle or sdpInfo the
          // participant is skipped.
          if (sdpInfo.isObject() && handle && delegate()) mockRemoteSdp(3, *handle, server, sdpInfo);
        }
      }
    }
  }
  std::optional<int64_t> room, pub, sub;
  {
    // The ids are copied under the lock, so the report below does not read members from another
    // thread. The answered transaction is dropped in the same step.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    room = roomId_;
    pub = handleIdPublisher_;
    sub = handleIdSubScriber_;
    if (auto tid = text(member(message, "transaction"))) transDict_.erase(*tid);
  }
  // A participant missing from the reply is reported as 0.
  notifyDelegate([room, pub, sub](const auto& d) { d->onSetRoomBaseData(room.value_or(0), pub.value_or(0), sub.value_or(0)); });
  if (data) data->roomState = 3;
}

// Turns the server's address, ICE credentials and key into parameters for a remote description and
// reports them to the session. Returns 0 once the reports are handed on, -1 when the reply is
// unusable or there is no delegate. Unusable data also moves the channel to kStateRefused.
int RtcSignalChannelMS::mockRemoteSdp(int64_t kind, int64_t handleId, const Json::Value& server,
                                      const Json::Value& sdpInfo) {
  int64_t keyExchangeMethod = 0;
  std::optional<int64_t> room, session;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_) keyExchangeMethod = clientData_->keyExchangeMethod;
    room = roomId_;
    session = sessionId_;
  }
  // The two branches differ in value category, so the result is a temporary copy whose life is
  // extended by the const reference; it remains valid to the end of the function.
  const Json::Value& role = kind == 1 ? member(sdpInfo, "serverDtlsRole") : Json::Value("actpass");
  const Json::Value& key =
      member(sdpInfo, keyExchangeMethod == 1 ? "serverDtlsFingerprint" : "serverSdesKeyInfo");
  const Json::Value& ip = member(server, "ip");
  // A missing port becomes 0 and is caught by the range check below.
  const int64_t port = number(member(server, "port")).value_or(0);
  SyntheSdpParams params = SyntheSdpParams::initWithIp(
      ip.isString() ? ip.asString() : "", port, text(member(sdpInfo, "serverIceUfrag")).value_or(""),
      text(member(sdpInfo, "serverIcePwd")).value_or(""), role.isString() ? role.asString() : "",
      key.isString() ? key.asString() : "");
  // Checked before any report, so the session never receives a description it could not connect
  // to. Port 0 and port 70000 both fail; 1 to 65535 pass.
  if (!ip.isString() || ip.asString().empty() || port <= 0 || port > 65535) {
    RTCLogError("mockRemoteSdp invalid ip or port");
    updateChannelState(kStateRefused);
    return -1;
  }
  // Only methods 1 and 2 need a key from the server; with any other method an empty one is
  // accepted.
  if ((keyExchangeMethod == 1 || keyExchangeMethod == 2) && (!key.isString() || key.asString().empty())) {
    RTCLogError("mockRemoteSdp invalid hashKey");
    updateChannelState(kStateRefused);
    return -1;
  }
  if (!delegate()) return -1;
  // The reply is read on the carrier's thread; the session hears of it on main, as of every event.
  const int64_t roomId = room.value_or(0), sessionId = session.value_or(0);
  // Handed on before the description, so the session knows the publisher's handle when
  // onMockRemoteSdp refers to it.
  if (kind == 1) {
    notifyDelegate([handleId, roomId, sessionId](const auto& d) { d->onPublisherJoined(handleId, roomId, sessionId); });
  }
  // The JSON is built now and owned by the closure, so the report does not depend on the reply
  // message or on params, which may be gone when it runs.
  notifyDelegate([kind, handleId, roomId, sessionId, json = RtcJoinSyntheParams::toJson(params)](const auto& d) {
    d->onMockRemoteSdp(kind, handleId, roomId, sessionId, json);
  });
  return 0;
}
