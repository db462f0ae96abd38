// Local tracks, capturers and the senders' encodings.
#include <mutex>

#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/util/RTCLogging.h"

namespace {

// Guards hooksStorage. A static inside a function is created on first use, so it is ready even
// when another static's initializer calls in.
std::mutex& hooksMutex() {
  static std::mutex mu;
  return mu;
}

// The one set of hooks shared by all clients in the process. Hold hooksMutex while using the
// returned reference.
RTCClientCaptureHooks& hooksStorage() {
  static RTCClientCaptureHooks hooks;
  return hooks;
}

// Returns a copy so that the hooks run without the lock. The mutex is not recursive, so a hook
// that called setCaptureHooks under it would deadlock.
RTCClientCaptureHooks captureHooks() {
  std::lock_guard<std::mutex> lock(hooksMutex());
  return hooksStorage();
}

}  // namespace

// Replaces the whole set at once. A capturer setup already running goes on with the copy it took.
void RTCClient::setCaptureHooks(RTCClientCaptureHooks hooks) {
  std::lock_guard<std::mutex> lock(hooksMutex());
  hooksStorage() = std::move(hooks);
}

// These ids tie a target to its sender: setMinBitrate looks senders up through this method, and
// applySenderBitrates compares with the two video ids written out, so a change here must be made
// there too.
std::string RTCClient::trackIdForMediaTarget(const std::string& mediaTarget) {
  if (mediaTarget == kMediaTargetAudio) return "ARDAMSa0";
  if (mediaTarget == kMediaTargetVideo) return "ARDAMSv0";
  if (mediaTarget == kMediaTargetAudioScreen) return "ARDAMSa1";
  if (mediaTarget == kMediaTargetVideoScreen) return "ARDAMSv1";
  return "";
}

// Gives null for an empty target, an unknown one or a missing dictionary. The shared pointer keeps
// the track alive after the lock is released, even if the target is removed meanwhile.
std::shared_ptr<MCloudRTCMediaStreamTrack> RTCClient::trackForMediaTarget(const std::string& mediaTarget) const {
  if (mediaTarget.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!s_->mediaTrackDict) return nullptr;
  auto it = s_->mediaTrackDict->find(mediaTarget);
  return it == s_->mediaTrackDict->end() ? nullptr : it->second;
}

void RTCClient::enableMediaStreaming(bool enable, const std::string& mediaTarget) {
  if (auto track = trackForMediaTarget(mediaTarget)) track->setIsEnabled(enable);
}

bool RTCClient::isMediaStreamingEnabledOfTarget(const std::string& mediaTarget) const {
  auto track = trackForMediaTarget(mediaTarget);
  return track && track->isEnabled();
}

// Creates the camera and microphone tracks the settings ask for. The settings pointer is copied
// under the lock and used outside it, so no lock is held while tracks and capturers are created.
void RTCClient::createLocalTracks() {
  auto settings = [&] {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return s_->settings;
  }();
  auto data = clientData();
  if (!settings || !data) return;
  if (settings->hasVideo()) {
    // Null also means the track already exists, so a repeated call leaves its enabled state and
    // its capturer alone.
    if (auto track = createVideoTrackForMediaTarget(kMediaTargetVideo)) {
      // Must come after creation, because storeTrack turns each new track on.
      track->setIsEnabled(data->isEnableCamera);
      createCameraCapturerWithSource(track->source());
    }
  }
  if (settings->hasAudio()) {
    if (auto track = createAudioTrackForMediaTarget(kMediaTargetAudio)) track->setIsEnabled(data->isEnableMicphone);
  }
}

// An empty target means the camera. Null is returned both on failure and when the target already
// has a track, so a caller that needs the existing one must ask trackForMediaTarget, as
// createScreenCapturer does.
std::shared_ptr<MCloudRTCVideoTrack> RTCClient::createVideoTrackForMediaTarget(const std::string& mediaTarget) {
  const std::string target = mediaTarget.empty() ? kMediaTargetVideo : mediaTarget;
  if (trackForMediaTarget(target)) return nullptr;
  auto f = factory();
  if (!f) return nullptr;
  auto source = f->videoSource();
  if (!source) return nullptr;
  auto track = f->videoTrackWithSource(source, trackIdForMediaTarget(target));
  if (!track) return nullptr;
  storeTrack(track, target);
  return track;
}

// Follows the same rules as the video version, with the microphone as the default target and
// default constraints for the source.
std::shared_ptr<MCloudRTCAudioTrack> RTCClient::createAudioTrackForMediaTarget(const std::string& mediaTarget) {
  const std::string target = mediaTarget.empty() ? kMediaTargetAudio : mediaTarget;
  if (trackForMediaTarget(target)) return nullptr;
  auto f = factory();
  if (!f) return nullptr;
  MCloudRTCMediaConstraints constraints;
  auto source = f->audioSourceWithConstraints(&constraints);
  if (!source) return nullptr;
  auto track = f->audioTrackWithSource(source, trackIdForMediaTarget(target));
  if (!track) return nullptr;
  storeTrack(track, target);
  return track;
}

// Turns the track on, then stores it, replacing an entry under the same target. Without a
// dictionary the track is not kept here, though the create methods still return it.
void RTCClient::storeTrack(std::shared_ptr<MCloudRTCMediaStreamTrack> track, const std::string& mediaTarget) {
  if (!track) return;
  track->setIsEnabled(true);
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (s_->mediaTrackDict) (*s_->mediaTrackDict)[mediaTarget] = std::move(track);
}

void RTCClient::createCameraCapturer() { createCameraCapturerWithSource(nullptr); }

// Picks a capturer, sets the formats and hands the result to the delegate. The source may be null,
// as from createCameraCapturer; then no output format is set and the controller hook receives a
// null source.
void RTCClient::createCameraCapturerWithSource(std::shared_ptr<MCloudRTCVideoSource> source) {
  auto settings = [&] {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return s_->settings;
  }();
  if (!settings) return;
  const RTCClientCaptureHooks hooks = captureHooks();
  // A capturer supplied by the delegate wins; the hook is asked only when there is none.
  std::shared_ptr<MirelVideoCapturer> capturer = customCapturerForMediaTarget(kMediaTargetVideo);
  if (capturer) {
    RTCLogInfo("Using custom capturer.");
  } else if (hooks.makeCameraCapturer) {
    capturer = hooks.makeCameraCapturer(settings->videoBgPushMode());
  }
  const RtcVideoBaseParams capture = settings->videoCaptureParams().value_or(RtcVideoBaseParams{});
  const RtcVideoEncodeParams encode = settings->videoEncodeParams().value_or(RtcVideoEncodeParams{});
  int fps = encode.videoFps, width = encode.videoWidth, height = encode.videoHeight;
  // One bad value replaces all three, so that size and rate stay a matching set: 1280x720 at 0 fps
  // becomes 640x480 at 15 fps.
  if (fps <= 0 || width <= 0 || height <= 0) {
    RTCLogInfo("Capturer parameters setting illegal, using default.");
    fps = 15;
    width = 640;
    height = 480;
  }
  // Done before the capturer check, so the source has its output format even when no capturer is
  // available.
  if (source) source->adaptOutputFormatToWidth(width, height, fps);
  if (!capturer) return;
  // The capturer runs at the capture settings while the source above is adapted to the encode
  // settings, so the two sizes may differ.
  if (hooks.setFpsAndResolution)
    hooks.setFpsAndResolution(capturer, capture.videoFps, capture.videoWidth, capture.videoHeight);
  if (hooks.configureCameraController) {
    hooks.configureCameraController(capturer, settings->usingFrontCamera(), settings->cameraOutputOrientation(),
                                    settings->cameraAutoUpdateOrientation() != 0);
  }
  // Without this hook the controller is null, and the delegate is still told about the capturer.
  std::shared_ptr<RTCCaptureController> controller =
      hooks.makeCaptureController ? hooks.makeCaptureController(capturer, source) : nullptr;
  if (auto d = delegate()) d->didCreateCapturer(this, capturer, controller, kMediaTargetVideo);
}

std::shared_ptr<MirelVideoCapturer> RTCClient::customCapturerForMediaTarget(const std::string& mediaTarget) {
  auto d = delegate();
  if (!d) return nullptr;
  std::shared_ptr<MirelMediaCapturer> capturer = d->getCustomCapturerForMediaTarget(this, mediaTarget);
  if (!capturer) return nullptr;
  // Only a video capturer can feed a video target; the session has no other kind of target.
  const RTCClientCaptureHooks hooks = captureHooks();
  // The conversion is left to the hook, so without it a capturer supplied by the delegate is not
  // used.
  return hooks.asVideoCapturer ? hooks.asVideoCapturer(capturer) : nullptr;
}

void RTCClient::createScreenCapturer() {
  auto settings = [&] {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return s_->settings;
  }();
  if (!settings) return;
  // Comes before the capturer check, so the screen audio track is created even when there is no
  // screen video capturer. If it already exists this call changes nothing.
  createAudioTrackForMediaTarget(kMediaTargetAudioScreen);
  std::shared_ptr<MirelVideoCapturer> capturer = customCapturerForMediaTarget(kMediaTargetVideoScreen);
  if (!capturer) return;
  auto track = createVideoTrackForMediaTarget(kMediaTargetVideoScreen);
  // On a repeated call creation returns null because the track exists, so the stored one is
  // fetched and used with the new capturer.
  if (!track) track = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(trackForMediaTarget(kMediaTargetVideoScreen));
  if (!track) return;
  const RtcVideoEncodeParams encode = settings->screenEncodeParams().value_or(RtcVideoEncodeParams{});
  auto source = track->source();
  if (source) {
    // Marks the content as a screen, which WebRTC encodes differently from camera video.
    source->setIsScreencast(true);
    source->adaptOutputFormatToWidth(encode.videoWidth, encode.videoHeight, encode.videoFps);
  }
  const RTCClientCaptureHooks hooks = captureHooks();
  // Source and capturer both get the screen encode settings here; there are no separate capture
  // settings as for the camera.
  if (hooks.setFpsAndResolution) hooks.setFpsAndResolution(capturer, encode.videoFps, encode.videoWidth, encode.videoHeight);
  std::shared_ptr<RTCCaptureController> controller =
      hooks.makeCaptureController ? hooks.makeCaptureController(capturer, source) : nullptr;
  if (auto d = delegate()) d->didCreateCapturer(this, capturer, controller, kMediaTargetVideoScreen);
}

void RTCClient::createScreenTransceivers() {
  createScreenTransceiverForTarget(kMediaTargetAudioScreen);
  createScreenTransceiverForTarget(kMediaTargetVideoScreen);
}

// Gives a screen target a send-only transceiver on the publisher. It needs multi-stream mode and a
// stored track, so the tracks must be created first.
std::shared_ptr<MCloudRTCRtpTransceiver> RTCClient::createScreenTransceiverForTarget(const std::string& mediaTarget) {
  auto data = clientData();
  if (!data || !data->isEnableMultiStream) return nullptr;
  auto track = trackForMediaTarget(mediaTarget);
  if (!track) return nullptr;
  std::shared_ptr<MCloudRTCRtpTransceiver> existing;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->mediaTransceiverDict) {
      auto it = s_->mediaTransceiverDict->find(mediaTarget);
      if (it != s_->mediaTransceiverDict->end()) existing = it->second;
    }
  }
  // removeMediaTarget leaves the transceiver in the dictionary, inactive and without a track.
  // Sharing again turns it back on with the new track, which avoids adding another media section
  // to the SDP.
  if (existing) {
    existing->setDirection(MCloudRTCRtpTransceiverDirectionSendOnly);
    existing->sender()->setTrack(track);
    RTCLogInfo("csq | remove track setDirection, err: %s", "(null)");
    return existing;
  }
  auto publisher = publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  if (!pc) return nullptr;
  MCloudRTCRtpTransceiverInit init;
  init.direction = MCloudRTCRtpTransceiverDirectionSendOnly;
  init.streamIds = {kStreamId};
  auto transceiver = pc->addTransceiverWithTrack(track, init);
  if (!transceiver) return nullptr;
  // The lock is taken only now, so mu_ is not held during the call into the peer connection.
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (s_->mediaTransceiverDict) (*s_->mediaTransceiverDict)[mediaTarget] = transceiver;
  return transceiver;
}

void RTCClient::addLocalSenders() {
  auto settings = [&] {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return s_->settings;
  }();
  if (!settings) return;
  // Audio goes first; with new transceivers, WebRTC lays out the media sections in the order the
  // tracks are added.
  if (settings->hasAudio()) addSenderForMediaTarget(kMediaTargetAudio);
  if (settings->hasVideo()) addSenderForMediaTarget(kMediaTargetVideo);
}

// Adds the stored track to the publisher, at most one sender per target. Null covers a missing
// connection, track or dictionary, multi-stream off, and a target that already has a sender.
std::shared_ptr<MCloudRTCRtpSender> RTCClient::addSenderForMediaTarget(const std::string& mediaTarget) {
  auto publisher = publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  if (!pc || mediaTarget.empty()) return nullptr;
  auto track = trackForMediaTarget(mediaTarget);
  if (!track) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!s_->mediaSenderDict || s_->mediaSenderDict->count(mediaTarget)) return nullptr;
  }
  auto data = clientData();
  if (!data || !data->isEnableMultiStream) return nullptr;
  auto sender = pc->addTrack(track, {kStreamId});
  if (!sender) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (s_->mediaSenderDict) (*s_->mediaSenderDict)[mediaTarget] = sender;
  return sender;
}

// Stops sending a target in the way it was added: a sender is removed from the peer connection, a
// screen transceiver is only switched off. The transceiver is looked up only if there is no
// sender.
void RTCClient::removeMediaTarget(const std::string& mediaTarget) {
  std::shared_ptr<MCloudRTCRtpSender> sender;
  std::shared_ptr<MCloudRTCRtpTransceiver> transceiver;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->mediaSenderDict) {
      auto it = s_->mediaSenderDict->find(mediaTarget);
      if (it != s_->mediaSenderDict->end()) sender = it->second;
    }
    if (!sender && s_->mediaTransceiverDict) {
      auto it = s_->mediaTransceiverDict->find(mediaTarget);
      if (it != s_->mediaTransceiverDict->end()) transceiver = it->second;
    }
  }
  if (sender) {
    auto publisher = publisherJC();
    if (auto pc = publisher ? publisher->pc() : nullptr) pc->removeTrack(sender);
  } else if (transceiver) {
    // The transceiver stays in its dictionary so that createScreenTransceiverForTarget can use it
    // again.
    transceiver->setDirection(MCloudRTCRtpTransceiverDirectionInactive);
    transceiver->sender()->setTrack(nullptr);
  } else {
    // A target that was never sent keeps its track, since the erase below is skipped.
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mu_);
  // Erasing the entry lets the create methods make a new track for this target; while it is there
  // they return null.
  if (s_->mediaTrackDict) s_->mediaTrackDict->erase(mediaTarget);
}

// Applies the configured limits to the publisher's video senders, so it has an effect only on
// senders already added. Audio senders match neither id and are skipped, as is a target without
// encode settings.
void RTCClient::applySenderBitrates() {
  auto settings = [&] {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return s_->settings;
  }();
  auto publisher = publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  if (!pc || !settings) return;
  for (const auto& sender : pc->senders()) {
    auto track = sender ? sender->track() : nullptr;
    if (!track) continue;
    std::optional<RtcVideoEncodeParams> params;
    if (track->trackId() == "ARDAMSv1") params = settings->screenEncodeParams();
    else if (track->trackId() == "ARDAMSv0") params = settings->videoEncodeParams();
    if (!params) continue;
    RtcJanusConnection::setMinBitrate(params->videoMinBitrate, params->videoBitrate, params->videoFps, sender);
  }
}

// Sets the limits of one target directly instead of from the settings. With no publisher
// connection, or no sender carrying the target's track id, nothing changes and nothing is stored
// for later.
void RTCClient::setMinBitrate(int32_t minBitrate, int32_t maxBitrate, int32_t maxFramerate,
                              const std::string& mediaTarget) {
  const std::string trackId = trackIdForMediaTarget(mediaTarget);
  auto publisher = publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  if (!pc) return;
  for (const auto& sender : pc->senders()) {
    auto track = sender ? sender->track() : nullptr;
    if (!track || track->trackId() != trackId) continue;
    RtcJanusConnection::setMinBitrate(minBitrate, maxBitrate, maxFramerate, sender);
  }
}

// Pauses or resumes sending without removing tracks or negotiating again. Without a kind it covers
// all senders that have a track; with "video", audio goes on as before.
void RTCClient::setRtpSenderActive(bool active, const std::optional<std::string>& kind) {
  auto publisher = publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  if (!pc) return;
  for (const auto& sender : pc->senders()) {
    auto track = sender ? sender->track() : nullptr;
    if (!track) continue;
    if (kind && track->kind() != *kind) continue;
    // The parameters are read, changed and written back whole, so the other encoding values stay
    // as they are. The change takes effect only with setParameters.
    MCloudRTCRtpParameters parameters = sender->parameters();
    for (auto& encoding : parameters.encodings) {
      encoding.isActive = active;
      RTCLogInfo("setRtpSenderActive isActive:%d", active ? 1 : 0);
    }
    sender->setParameters(parameters);
  }
}
