#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/api/stats_types.h"
#include "engine/api/video_codecs/sdp_video_format.h"
#include "engine/api/video/video_frame.h"
#include "engine/media/engine/video_receive_stream.h"
#include "engine/media/engine/video_send_stream.h"
#include "engine/pc/media_channel.h"

namespace rtc {
class Thread;
}

namespace cricket {

// The video media channel of one transceiver: from the negotiated m= sections it makes an
// H.264 or H.265 send stream (fed by OnFrame) and a receive stream (rendering to the sink), and wires
// both to the bundled RTP transport. Lives on the network thread: packets, RTCP and the
// periodic work run there; frames from any thread; outgoing packets are posted there.
class VideoMediaChannel : public MediaChannel,
                          public webrtc::VideoSinkInterface,
                          public std::enable_shared_from_this<VideoMediaChannel> {
 public:
  using EncoderFactory = std::function<std::unique_ptr<webrtc::VideoEncoder>()>;
  using DecoderFactory = std::function<std::unique_ptr<webrtc::VideoDecoder>()>;
  // Given the negotiated format (name and fmtp parameters), e.g. from the codec factory adapters.
  using FormatEncoderFactory = std::function<std::unique_ptr<webrtc::VideoEncoder>(const webrtc::SdpVideoFormat&)>;
  using FormatDecoderFactory = std::function<std::unique_ptr<webrtc::VideoDecoder>(const webrtc::SdpVideoFormat&)>;

  static std::shared_ptr<VideoMediaChannel> Create(rtc::Thread* network,
                                                   EncoderFactory encoders,
                                                   DecoderFactory decoders,
                                                   webrtc::VideoSinkInterface* renderer);
  static std::shared_ptr<VideoMediaChannel> Create(rtc::Thread* network,
                                                   FormatEncoderFactory encoders,
                                                   FormatDecoderFactory decoders,
                                                   webrtc::VideoSinkInterface* renderer);
  ~VideoMediaChannel() override;

  // Whether the channel can receive (depacketize and decode) a codec of that payload name.
  static bool ReceivesCodec(const std::string& name);

  void SetRtpTransport(webrtc::RtpPacketTransport* transport) override;
  bool SetNegotiatedContent(const MediaSection& local, const MediaSection& remote) override;
  bool SetSendParameters(const webrtc::RtpParameters& parameters) override;
  void SetScreencast(bool screencast) override;

  // A captured frame for the send stream (any thread).
  void OnFrame(const webrtc::VideoFrame& frame) override;

  // Lip sync with the sender's audio (see VideoReceiveStream::SetAudioSyncSource); kept for
  // receive streams made later. Any thread.
  using SyncSource = webrtc::VideoReceiveStream::SyncSource;
  void SetAudioSyncSource(SyncSource source);

  std::optional<webrtc::VideoSendStream::Stats> GetSendStats() const;
  std::optional<webrtc::VideoReceiveStream::Stats> GetReceiveStats() const;
  // The legacy "ssrc" reports of both streams and the "VideoBwe" report.
  webrtc::StatsReports GetLegacyStats(double now_ms) const;

 private:
  class PostingTransport;
  VideoMediaChannel(rtc::Thread* network, FormatEncoderFactory encoders, FormatDecoderFactory decoders,
                    webrtc::VideoSinkInterface* renderer);
  void ScheduleProcess();
  void OnRtp(std::vector<uint8_t> packet);
  void OnRtcp(std::vector<uint8_t> packet);

  webrtc::VideoReceiveStream::SyncSource audio_sync_;  // under mutex_
  std::optional<webrtc::DegradationPreference> degradation_preference_;  // under mutex_
  rtc::Thread* const network_;
  FormatEncoderFactory encoders_;
  FormatDecoderFactory decoders_;
  webrtc::VideoSinkInterface* const renderer_;
  std::shared_ptr<PostingTransport> transport_;
  mutable std::mutex mutex_;  // the two streams' pointers
  std::shared_ptr<webrtc::VideoSendStream> send_stream_;
  std::shared_ptr<webrtc::VideoReceiveStream> receive_stream_;
  bool processing_ = false;
  bool screencast_ = false;
};

}  // namespace cricket
