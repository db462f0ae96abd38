#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/api/audio_codecs/audio_encoder_factory.h"
#include "engine/audio/audio_receive_stream.h"
#include "engine/audio/audio_send_stream.h"
#include "engine/audio/audio_transport_impl.h"
#include "engine/modules/audio_mixer/audio_mixer.h"
#include "engine/pc/media_channel.h"

namespace webrtc {

// The audio media path of one transceiver: once negotiated, one send stream (first common codec,
// the local section's SSRC) feeding the RTP transport, and one receive stream for the remote SSRC
// added to the mixer. The peer connection calls it on the network thread; the send stream's
// packets are handed to the network thread through `post_to_network`.
class AudioMediaChannel : public cricket::MediaChannel, public std::enable_shared_from_this<AudioMediaChannel> {
 public:
  struct Dependencies {
    std::shared_ptr<AudioEncoderFactory> encoder_factory;
    std::shared_ptr<AudioDecoderFactory> decoder_factory;
    std::shared_ptr<AudioMixer> mixer;
    AudioTransportImpl* audio_transport = nullptr;
    std::function<void(std::function<void()>)> post_to_network;
    // Runs a task on the network thread after a delay (the receiver reports); null: none are sent.
    std::function<void(std::function<void()>, int delay_ms)> post_delayed_to_network;
    bool enable_audio_processing = true;
    bool echo_cancellation = true;
    bool noise_suppression = true;
    bool gain_control = true;
    bool high_pass_filter = true;
    // The receive streams' jitter buffer.
    int jitter_buffer_max_packets = 200;
    bool jitter_buffer_fast_accelerate = false;
    int jitter_buffer_min_delay_ms = 0;
    bool jitter_buffer_enable_rtx_handling = false;
    // Told when a send (+1/-1 in `send`) or receive stream comes or goes, so that the owner of the
    // audio device records and plays out only while streams need it. Any thread.
    std::function<void(int send, int receive)> streams_changed;
  };

  explicit AudioMediaChannel(Dependencies deps);
  ~AudioMediaChannel() override;

  void SetRtpTransport(RtpPacketTransport* transport) override;
  bool SetNegotiatedContent(const cricket::MediaSection& local, const cricket::MediaSection& remote) override;
  bool SetSendParameters(const RtpParameters& parameters) override { return true; }
  void SetSendMuted(bool muted) override;
  // The volume (gain, 0 to 10) of a receive stream whose SSRC was not signalled; 0 silences it.
  // Starts at 0 with "MRTC.Player.SilentStart", else 1.
  void SetDefaultOutputVolume(double volume);
  // The volume of the receive stream of `ssrc` (0: the unsignalled one); false when there is none.
  bool SetOutputVolume(uint32_t ssrc, double volume);
  double default_output_volume() const;
  // One RTCP BYE (after a receiver report) per receive stream, through the current transport.
  void SendRtcpBye() override;
  StatsReports GetLegacyStats(double now_ms) const override;

  std::shared_ptr<AudioSendStream> send_stream() const;
  std::shared_ptr<AudioReceiveStream> receive_stream() const;

 private:
  // The transport the send stream's posted packets go to; cleared on detach, so that a packet
  // posted before never reaches a transport that has gone.
  struct SendTarget {
    std::mutex mutex;
    RtpPacketTransport* transport = nullptr;
  };
  void OnRtp(std::vector<uint8_t> packet);
  // Report blocks about our send stream (RFC 3550 6.4): its loss and jitter as the peer sees them.
  void OnRtcp(std::vector<uint8_t> packet);
  void CreateReceiveStream();  // under mutex_
  // Every second while a stream exists: a report about it (RFC 3550 6.4).
  void ScheduleReceiverReport();
  // A sender report while we send, else a receiver report.
  void SendReceiverReport();
  void StartReports();  // under mutex_

  const Dependencies deps_;
  mutable std::mutex mutex_;
  RtpPacketTransport* transport_ = nullptr;
  std::shared_ptr<SendTarget> send_target_ = std::make_shared<SendTarget>();
  std::shared_ptr<AudioSendStream> send_;
  std::shared_ptr<AudioReceiveStream> receive_;
  AudioReceiveStream::Config receive_config_;
  std::string send_codec_name_;
  int send_clock_rate_ = 48000;
  struct RemoteReport {
    int32_t cumulative_lost = 0;
    uint8_t fraction_lost = 0;
    uint32_t jitter = 0;  // RTP units
  };
  std::optional<RemoteReport> remote_report_;
  uint64_t bytes_received_ = 0;
  std::string receive_codec_name_;
  uint32_t local_ssrc_ = 0;
  double default_output_volume_ = 1.0;
  bool receive_unsignalled_ = false;
  bool muted_ = false;
  bool negotiated_ = false;
  bool reporting_ = false;
  // Cleared at destruction so that packets posted to the network thread are dropped.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace webrtc
