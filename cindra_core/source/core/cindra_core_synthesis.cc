// CindraCore: synthesis of the remote descriptions from the canned templates.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/core/sdp_synthesis.h"
#include "cindra_core/source/core/sdp_templates.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp.h"

namespace {

// Drops the unused slots and keeps the order of the rest: {"42e01f", "", "640c1f"} becomes two
// entries. The list is empty if no level was recorded.
std::vector<std::string> KnownLevels(const SdpInfo& info) {
  std::vector<std::string> levels;
  for (const auto& level : info.level_ids) {
    if (!level.empty()) levels.push_back(level);
  }
  return levels;
}

}  // namespace

// Runs without the lock, which the callers have released by then: it reads only its arguments and
// encrypt_mode_, which is const. A failed parse or encode gives nullopt, and a null parse_fail_log
// makes the parse failure silent.
std::optional<std::string> CindraCore::Synthesise(const SyntheSdpParams& params, const std::string& text,
                                                  const char* parse_fail_log,
                                                  const std::function<void(SrsSdp*)>& streams) {
  SrsSdp sdp;
  if (parse_sdp(&sdp, text) != 0) {
    if (parse_fail_log) CINDRA_LOG(CINDRA_LOG_NOTICE, "%s", parse_fail_log);
    return std::nullopt;
  }
  sdp.update_ip_port(params.ip, static_cast<int32_t>(params.port));
  update_ice_info(&sdp, params.icePwd, params.iceUfrag);
  // The mode is matched exactly, and any other value, "DTLS" included, is handled as none.
  // params.fingerprint serves both modes, as the certificate fingerprint for dtls and as the key
  // material for sdes.
  if (encrypt_mode_ == "dtls") {
    update_dtls_info(&sdp, params.dtlsRole, params.fingerprint);
  } else if (encrypt_mode_ == "sdes") {
    update_sdes_info(&sdp, params.fingerprint);
  } else {
    update_none_info(&sdp);
  }
  // Runs after the transport values are in place and before encoding, so its changes are part of
  // the text returned. An empty function is skipped.
  if (streams) streams(&sdp);
  std::string out;
  if (encode_sdp(&sdp, &out) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> CindraCore::mockPublisherAnswerSdp(const SyntheSdpParams& params, bool enableAudio,
                                                              bool enableVideo, bool enableFlexfec) {
  CINDRA_LOG(CINDRA_LOG_INFO, "mockPublisherAnswerSdp, hasAudio:%d, hasVideo:%d, hasFec:%d", enableAudio,
             enableVideo, enableFlexfec);
  std::string text;
  std::map<int32_t, std::string> audio_extmaps, video_extmaps;
  {
    // The lock covers filling the template and copying the extension maps, so codec, payload type
    // and section order come from one consistent state. The copies are there because the callback
    // below runs after the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    std::string level = select_h264_level(KnownLevels(pub_sdp_), !enable_high_profile_);
    make_publisher_answer(enableVideo, enableAudio, enableFlexfec, pub_order_, level, video_codec_.c_str(),
                          video_pt_, audio_codec_.c_str(), audio_pt_, encrypt_mode_, &text);
    audio_extmaps = pub_sdp_.audio_extmaps;
    video_extmaps = pub_sdp_.video_extmaps;
  }
  // The offerer refuses an answer that moves an extension to another id.
  return Synthesise(params, text, "nativeMockPublisherAnswerSdp, parse fail",
                    [&](SrsSdp* sdp) { align_extmaps(sdp, audio_extmaps, video_extmaps); });
}

// The builder used is make_subscribe_answer, so despite its name this method yields an answer;
// mockSubscriberAnswerSdp is the one that yields an offer.
std::optional<std::string> CindraCore::mockSubscriberOfferSdp(const SyntheSdpParams& params, bool enableAudio,
                                                              bool enableVideo, bool enableFlexfec,
                                                              int64_t streamCount) {
  CINDRA_LOG(CINDRA_LOG_INFO, "mockSubscriberOfferSdp, hasAudio:%d, hasVideo:%d, hasFec:%d", enableAudio,
             enableVideo, enableFlexfec);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The levels come from the subscriber record, so parseSubscriberAnswerSdp should have run
    // first; otherwise the list is empty.
    std::string level = select_h264_level(KnownLevels(sub_sdp_), !enable_high_profile_);
    make_subscribe_answer(streamCount, enableVideo, enableAudio, enableFlexfec, level, video_codec_.c_str(),
                          video_pt_, audio_codec_.c_str(), audio_pt_, encrypt_mode_, &text);
  }
  return Synthesise(params, text, nullptr, nullptr);
}

std::optional<std::string> CindraCore::mockSubscriberAnswerSdp(
    const SyntheSdpParams& params, const std::vector<uint32_t>& audioSsrcs, const std::vector<uint32_t>& videoSsrcs,
    const std::vector<uint32_t>& flexfecSsrcs, bool enableAudio, bool enableVideo, bool enableFlexfec,
    int64_t streamCount) {
  CINDRA_LOG(CINDRA_LOG_INFO, "mockSubscriberAnswerSdp, hasAudio:%d, hasVideo:%d, hasFec:%d, count:%d", enableAudio,
             enableVideo, enableFlexfec, static_cast<int>(streamCount));
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string level = select_h264_level(KnownLevels(sub_sdp_), !enable_high_profile_);
    make_subscribe_offer(streamCount, enableVideo, enableAudio, enableFlexfec, level, video_codec_.c_str(),
                         video_pt_, audio_codec_.c_str(), audio_pt_, encrypt_mode_, &text);
  }
  // With FEC disabled the caller's flexfec SSRCs are ignored, so passing 2000 with enableFlexfec
  // false acts like passing an empty list.
  const std::vector<uint32_t> fec = enableFlexfec ? flexfecSsrcs : std::vector<uint32_t>();
  return Synthesise(params, text, nullptr, [&](SrsSdp* sdp) {
    // The callback captures by reference, which holds because Synthesise calls it before
    // returning. The FEC step is skipped when there are no FEC streams, even if FEC is enabled.
    update_ssrc_info(sdp, audioSsrcs, videoSsrcs, fec);
    if (!fec.empty()) update_flexfec_info(sdp, videoSsrcs, fec);
  });
}
