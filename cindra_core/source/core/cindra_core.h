#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cindra_core/source/core/sdp_info.h"
#include "cindra_core/source/core/synthe_sdp_params.h"

class SrsSdp;

// Pruned-mode SDP work of one session: summarises the local descriptions as JSON for the join request
// and synthesises the remote descriptions from the server's transport values.
// Thread-safe: the two summaries arrive on the threads of their completion handlers; one lock guards
// the records, the codec latch and the section order that the synthesis reads.
class CindraCore {
 public:
  // `encrypt` is the key-exchange mode: "dtls", "sdes" or "none".
  CindraCore(std::string encrypt, bool enableHighProfile);
  static std::shared_ptr<CindraCore> initWithEncrypt(const std::string& encrypt, bool enableHighProfile);

  // Summary JSON (compact, keys ascending, trailing line feed), or nullopt when the text is unusable.
  std::optional<std::string> parsePublisherOfferSdp(const std::string& sdp, const std::string& videoCodec,
                                                    const std::string& audioCodec);
  // The caller passes the receive-only offer that the engine makes for the subscriber connection.
  std::optional<std::string> parseSubscriberAnswerSdp(const std::string& sdp, const std::string& videoCodec,
                                                      const std::string& audioCodec);

  // Remote answer for the publisher connection.
  std::optional<std::string> mockPublisherAnswerSdp(const SyntheSdpParams& params, bool enableAudio,
                                                    bool enableVideo, bool enableFlexfec);
  // Local answer of the subscriber connection (made from the client's own values, role "active").
  std::optional<std::string> mockSubscriberOfferSdp(const SyntheSdpParams& params, bool enableAudio,
                                                    bool enableVideo, bool enableFlexfec, int64_t streamCount);
  // Remote offer for the subscriber connection, with the remote streams' SSRCs.
  std::optional<std::string> mockSubscriberAnswerSdp(const SyntheSdpParams& params,
                                                     const std::vector<uint32_t>& audioSsrcs,
                                                     const std::vector<uint32_t>& videoSsrcs,
                                                     const std::vector<uint32_t>& flexfecSsrcs, bool enableAudio,
                                                     bool enableVideo, bool enableFlexfec, int64_t streamCount);

  static int parseAudioPT(const std::string& codec);
  static int parseVideoPT(const std::string& codec);
  static std::string gitCommitId();
  // Library log threshold = 1 << (level % 32).
  static void setLogLevel(int level);

  // Fills `info` from a parsed description; 0 or -1. Touches nothing but `info`.
  int get_info(const SrsSdp* sdp, SdpInfo* info, const char* videoCodec, const char* audioCodec) const;

  bool enableHighProfile() const { return enable_high_profile_; }
  std::string encryptMode() const { return encrypt_mode_; }
  int audioPt() const;
  int videoPt() const;
  std::string audioCodec() const;
  std::string videoCodec() const;
  // Numeric mids of the last summarised publisher offer: video, audio, data (-1 until known).
  std::vector<int32_t> pubOrder() const;
  SdpInfo pubSdp() const;
  SdpInfo subSdp() const;

 private:
  std::optional<std::string> Summarise(const std::string& sdp, const std::string& videoCodec,
                                       const std::string& audioCodec, bool publisher);
  // Parses a filled template, applies the transport values (then `streams`, when given) and writes it.
  std::optional<std::string> Synthesise(const SyntheSdpParams& params, const std::string& text,
                                        const char* parse_fail_log, const std::function<void(SrsSdp*)>& streams);

  const std::string encrypt_mode_;
  const bool enable_high_profile_;

  mutable std::mutex mutex_;
  int32_t pub_order_[3] = {-1, -1, -1};
  int32_t sub_order_[3] = {-1, -1, -1};
  SdpInfo pub_sdp_;
  SdpInfo sub_sdp_;
  int audio_pt_ = 0;
  int video_pt_ = 0;
  std::string audio_codec_;
  std::string video_codec_;
};
