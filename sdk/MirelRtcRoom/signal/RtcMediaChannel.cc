#include "sdk/MirelRtcRoom/signal/RtcMediaChannel.h"

#include <random>

#include "engine/sdk/MCloudMRTCSetting.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalJson.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCUtilities.h"

using RtcSignalJson::member;
using RtcSignalJson::number;

namespace {

std::string encryptName(int64_t keyExchangeMethod) {
  if (keyExchangeMethod == 3) return "none";
  if (keyExchangeMethod == 2) return "sdes";
  return "dtls";
}

bool nonEmpty(const std::optional<std::string>& s) { return s && !s->empty(); }

std::shared_ptr<platform::dispatch::DispatchQueue>& queueSlot() {
  static std::shared_ptr<platform::dispatch::DispatchQueue> queue;
  return queue;
}
std::mutex& queueMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::shared_ptr<RtcMediaChannel> RtcMediaChannel::create() {
  return std::shared_ptr<RtcMediaChannel>(new RtcMediaChannel());
}

RtcMediaChannel::~RtcMediaChannel() {
  if (jsonProxy_) jsonProxy_->destroy();
  jsonProxy_.reset();
  sdpProxy_.reset();
  RTCLogInfo("RtcMediaChannel dealloc");
}

std::shared_ptr<platform::dispatch::DispatchQueue> RtcMediaChannel::serialQueue() {
  std::lock_guard<std::mutex> lock(queueMutex());
  return queueSlot();
}

void RtcMediaChannel::setupChannel(std::weak_ptr<RtcMediaChannelDelegate> delegate,
                                   std::shared_ptr<RtcRoomClientData> clientData,
                                   std::shared_ptr<RTCSettingContext> settings) {
  auto message = CindraMessage::create();
  message->setup(weak_from_this());
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    delegate_ = std::move(delegate);
    clientData_ = std::move(clientData);
    const int64_t method = clientData_ ? clientData_->keyExchangeMethod : 0;
    const bool highProfile = clientData_ && clientData_->isEnableHighProfile;
    sdpProxy_ = CindraCore::initWithEncrypt(encryptName(method), highProfile);
    if (jsonProxy_) jsonProxy_->destroy();
    jsonProxy_ = message;
    settings_ = std::move(settings);
    isScreenSharing_ = settings_ && !settings_->hasVideo() && !settings_->hasAudio();
    allocatedVideoTrackDict_.clear();
    allocatedAudioTrackDict_.clear();
    subscribedVideoTrackDict_.clear();
    subscribedAudioTrackDict_.clear();
    midSsrcDict_.clear();
    videoFeedMidDict_.clear();
    audioFeedMidDict_.clear();
    userDisplayDict_.clear();
    subscribedUsers_.clear();
    nsAudioSsrcs_.clear();
    nsVideoSsrcs_.clear();
    flexfecSsrcs_.clear();
    offerSdpJson_.reset();
    answerSdpJson_.reset();
    if (clientData_) {
      const int32_t count = clientData_->subscribeCount;
      if (count <= 0) clientData_->subscribeCount = 1;
      if (count > 32) clientData_->subscribeCount = 32;
    }
  }
  std::lock_guard<std::mutex> lock(queueMutex());
  if (!queueSlot()) queueSlot() = platform::dispatch::DispatchQueue::CreateSerial("com.mirelrtc.room.mediachannel");
}

void RtcMediaChannel::setSignalChannel(std::weak_ptr<RtcSignalChannel> signalChannel) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  signalChannel_ = std::move(signalChannel);
}

void RtcMediaChannel::setDataChannelSender(std::weak_ptr<RtcDataChannelSender> sender) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sender_ = std::move(sender);
}

void RtcMediaChannel::addVideoTrack(const RtcMediaTrack& track, const std::string& mid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  allocatedVideoTrackDict_[mid] = track;
}

void RtcMediaChannel::addAudioTrack(const RtcMediaTrack& track, const std::string& mid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  allocatedAudioTrackDict_[mid] = track;
}

void RtcMediaChannel::synopsSdp(int kind, const std::string& sdp) {
  std::shared_ptr<CindraCore> core;
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    core = sdpProxy_;
    settings = settings_;
  }
  if (!core || !settings || (kind != 0 && kind != 3)) return;
  auto summary = kind == 0 ? core->parsePublisherOfferSdp(sdp, settings->getVideoCodec(), settings->audioCodecName())
                           : core->parseSubscriberAnswerSdp(sdp, settings->getVideoCodec(), settings->audioCodecName());
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  (kind == 0 ? offerSdpJson_ : answerSdpJson_) = summary;
}

std::shared_ptr<RtcSdpParserResult> RtcMediaChannel::createSdpParserResult(const std::optional<std::string>& json,
                                                                           bool) {
  if (!nonEmpty(json)) return nullptr;
  Json::Value dict = dictionaryWithJSONString(*json);
  if (!dict.isObject() || dict.empty()) {
    // The summary carries the ICE password and keys: its text stays out of the log.
    RTCLogError("received unexpected janus message: unparsable SDP summary (%zu bytes)", json->size());
    return nullptr;
  }
  auto result = std::make_shared<RtcSdpParserResult>();
  result->ice = std::make_shared<RtcSdpIceResult>();
  result->audio = std::make_shared<RtcSdpMediaResult>();
  result->video = std::make_shared<RtcSdpMediaResult>();
  auto str = [&dict](const char* key) { return RtcSignalJson::text(member(dict, key)).value_or(""); };
  result->ice->ufrag = str("audio_iceUfrag");
  result->ice->pwd = str("audio_icePwd");
  result->ice->fingerprint = str("audio_hash");
  result->ice->type = str("audio_algo");
  auto fill = [&](const char* prefix, RtcSdpMediaResult& media) {
    const std::string p(prefix);
    const std::string mid = str((p + "_mid").c_str());
    if (mid.empty()) return false;
    media.pt = static_cast<int>(number(member(dict, (p + "_pt").c_str())).value_or(0));
    media.mid = mid;
    media.ssrc = member(dict, (p + "_ssrc").c_str());
    return true;
  };
  fill("audio", *result->audio);
  if (fill("video", *result->video) && member(dict, "video_flexfec_pt").isNumeric()) {
    auto fec = std::make_shared<RtcSdpFlexfecResult>();
    fec->ssrc = member(dict, "video_flexfec_ssrc");
    fec->pt = static_cast<int>(number(member(dict, "video_flexfec_pt")).value_or(0));
    fec->clockRate = static_cast<int>(number(member(dict, "video_flexfec_clock_rate")).value_or(0));
    RTCLogInfo("received flexfec ssrc:%s, pt:%d, rate:%d", jsonStr(fec->ssrc).c_str(), fec->pt, fec->clockRate);
    result->flexfec = fec;
  }
  return result;
}

bool RtcMediaChannel::checkIsSDPComplete() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!clientData_ || !settings_) return false;
  const bool switching = settings_->switchRoleIng();
  const int64_t roomState = clientData_->roomState;
  if (!switching && roomState != 1) {
    RTCLogWarning("join room request fail, roomState != Connected");
    return false;
  }
  if (switching && roomState != 3) {
    RTCLogWarning("join room request fail, roomState != JoinSucc");
    return false;
  }
  const int64_t role = settings_->roleType();
  if (isScreenSharing_ && nonEmpty(offerSdpJson_)) return true;
  if (switching && role == 1 && nonEmpty(offerSdpJson_)) return true;
  if (role == 1 && nonEmpty(offerSdpJson_) && nonEmpty(answerSdpJson_)) return true;
  if (role == 2) return nonEmpty(answerSdpJson_);
  return false;
}

void RtcMediaChannel::requestJoinRtcRoom() {
  std::shared_ptr<RtcSdpParserResult> pub, sub;
  std::vector<uint32_t> video, audio, fec;
  int64_t mode = 0;
  bool screen = false;
  std::shared_ptr<RtcRoomClientData> claimed;  // the data whose room state this call took to joining
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!checkIsSDPComplete()) return;
    // Both offers' callbacks and the channel's opening ask for the join, on their own threads: the
    // first to find the channel connected takes it to joining, the others send nothing.
    if (!settings_->switchRoleIng()) {
      int64_t connected = 1;
      if (!clientData_->roomState.compare_exchange_strong(connected, 2)) return;
      claimed = clientData_;
    }
    pub = createSdpParserResult(offerSdpJson_, true);
    sub = createSdpParserResult(answerSdpJson_, false);
    if (settings_->switchRoleIng() && settings_->roleType() == 1) sub.reset();
    if (isScreenSharing_) {
      sub.reset();
    } else {
      for (int32_t i = 0; i < clientData_->subscribeCount; ++i) {
        nsAudioSsrcs_.push_back(randomSsrc());
        nsVideoSsrcs_.push_back(randomSsrc());
        if (clientData_->enableFlexfec) flexfecSsrcs_.push_back(randomSsrc());
      }
    }
    midSsrcDict_.clear();
    int n = 0;
    for (size_t i = 0; i < nsAudioSsrcs_.size() && i < nsVideoSsrcs_.size(); ++i) {
      if (settings_->hasAudio()) midSsrcDict_[std::to_string(n++)] = std::to_string(nsAudioSsrcs_[i]);
      if (settings_->hasVideo()) midSsrcDict_[std::to_string(n++)] = std::to_string(nsVideoSsrcs_[i]);
      if (i == 0) midSsrcDict_[std::to_string(n++)] = "0";
    }
    video = nsVideoSsrcs_;
    audio = nsAudioSsrcs_;
    fec = flexfecSsrcs_;
    mode = clientData_->subscribeMode;
    screen = isScreenSharing_;
  }
  auto channel = signalChannel();
  if (!channel) {
    RTCLogError("join room request fail, no signal channel");
    int64_t joining = 2;
    if (claimed) claimed->roomState.compare_exchange_strong(joining, 1);
    return;
  }
  channel->joinRtcRoomV4(pub ? pub->toJson() : Json::Value(), sub ? sub->toJson() : Json::Value(), mode, video,
                         audio, fec, screen);
}

uint32_t RtcMediaChannel::randomSsrc() {
  static std::mutex m;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard<std::mutex> lock(m);
  const uint32_t r = static_cast<uint32_t>(engine());
  return (r % 2147483647u) + 1000000000u;
}

std::optional<std::string> RtcMediaChannel::syntheSdp(int kind, const SyntheSdpParams& params) {
  std::shared_ptr<CindraCore> core;
  bool hasAudio, hasVideo, flexfec, screen;
  int64_t count;
  std::vector<uint32_t> audio, video, fec;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!sdpProxy_ || !settings_ || !clientData_) return std::nullopt;
    core = sdpProxy_;
    hasAudio = settings_->hasAudio();
    hasVideo = settings_->hasVideo();
    flexfec = clientData_->enableFlexfec;
    screen = isScreenSharing_;
    count = clientData_->subscribeCount;
    audio = nsAudioSsrcs_;
    video = nsVideoSsrcs_;
    fec = flexfecSsrcs_;
  }
  switch (kind) {
    case 1:
      return core->mockPublisherAnswerSdp(params, screen || hasAudio, screen || hasVideo, flexfec);
    case 2:
      return core->mockSubscriberOfferSdp(params, hasAudio, hasVideo, flexfec, count);
    case 3:
      return core->mockSubscriberAnswerSdp(params, audio, video, fec, hasAudio, hasVideo, flexfec, count);
    default:
      return std::nullopt;
  }
}

std::optional<RTCSDPUtils::SessionDescription> RtcMediaChannel::mockSubscriberAnswerSdp(const std::string& ip,
                                                                                        int port) {
  Json::Value dict;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!nonEmpty(answerSdpJson_)) return std::nullopt;
    dict = dictionaryWithJSONString(*answerSdpJson_);
  }
  auto str = [&dict](const char* key) { return RtcSignalJson::text(member(dict, key)).value_or(""); };
  auto params = SyntheSdpParams::initWithIp(ip, port, str("audio_iceUfrag"), str("audio_icePwd"), "active",
                                            str("audio_hash"));
  auto sdp = syntheSdp(2, params);
  if (!sdp) return std::nullopt;
  Json::Value desc(Json::objectValue);
  desc["type"] = "answer";
  desc["sdp"] = *sdp;
  return RTCSDPUtils::descriptionFromJSONDictionary(desc);
}

void RtcMediaChannel::releaseChannel() {
  MCloudMRTCSetting::destroyVideoTransport();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  allocatedVideoTrackDict_.clear();
  allocatedAudioTrackDict_.clear();
  subscribedVideoTrackDict_.clear();
  subscribedAudioTrackDict_.clear();
  midSsrcDict_.clear();
  videoFeedMidDict_.clear();
  audioFeedMidDict_.clear();
  userDisplayDict_.clear();
  subscribedUsers_.clear();
}

std::shared_ptr<RtcMediaChannelDelegate> RtcMediaChannel::delegate() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<RtcSignalChannel> RtcMediaChannel::signalChannel() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return signalChannel_.lock();
}

int64_t RtcMediaChannel::subscribeMode() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return clientData_ ? clientData_->subscribeMode : 0;
}

std::shared_ptr<CindraMessage> RtcMediaChannel::jsonProxy() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return jsonProxy_;
}

std::map<std::string, std::string, RtcMediaChannel::MidLess> RtcMediaChannel::midSsrcDict() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return midSsrcDict_;
}

RtcMediaChannel::MidTable<int64_t> RtcMediaChannel::subscribedVideoTrackDict() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return subscribedVideoTrackDict_;
}

RtcMediaChannel::MidTable<int64_t> RtcMediaChannel::subscribedAudioTrackDict() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return subscribedAudioTrackDict_;
}

std::vector<int64_t> RtcMediaChannel::subscribedUsers() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return subscribedUsers_;
}

std::vector<uint32_t> RtcMediaChannel::nsAudioSsrcs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return nsAudioSsrcs_;
}

std::vector<uint32_t> RtcMediaChannel::nsVideoSsrcs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return nsVideoSsrcs_;
}

std::vector<uint32_t> RtcMediaChannel::flexfecSsrcs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return flexfecSsrcs_;
}

std::optional<std::string> RtcMediaChannel::offerSdpJson() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return offerSdpJson_;
}

std::optional<std::string> RtcMediaChannel::answerSdpJson() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return answerSdpJson_;
}

bool RtcMediaChannel::isScreenSharing() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return isScreenSharing_;
}

