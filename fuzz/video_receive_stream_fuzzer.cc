// Hostile RTP into a video receive stream without a decoder: depacketizer, parameter-set
// tracker, packet buffer (missing-packet times, GOP figures), NACK list, frame buffer, the
// B-frame and service-level extensions and the timestamp-sync SEI reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/media/engine/video_receive_stream.h"
#include "engine/rtc_base/field_trial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool trials = webrtc::field_trial::InitFieldTrialsFromString(
      "MRTC.Player.BFrame/Enabled/MRTC.Extension.Sli/Enabled/MRTC.Instance.Player/Enabled/");
  (void)trials;
  if (size < 1) return 0;
  int64_t now = 1000;
  webrtc::VideoReceiveStream::Config config;
  config.remote_ssrc = 0x01020304;
  config.rtx_ssrc = 0x05060708;
  config.rtx_associated_payload_types[97] = 96;
  config.codec_name = (data[0] & 1) ? "H265" : "H264";
  config.extensions.RegisterByType(3, webrtc::kRtpExtensionTransportSequenceNumber);
  config.extensions.RegisterByType(5, webrtc::kRtpExtensionDecodingTimestamp);
  config.extensions.RegisterByType(6, webrtc::kRtpExtensionVideoCompositionTime);
  config.extensions.RegisterByType(19, webrtc::kRtpExtensionSli);
  config.clock = [&now] { return now; };
  config.wall_clock = [&now] { return 1700000000000 + now; };
  webrtc::VideoReceiveStream stream(std::move(config), nullptr);
  // The input is a sequence of packets, each preceded by a one-byte length.
  size_t pos = 1;
  while (pos < size) {
    size_t len = data[pos++];
    if (len > size - pos) len = size - pos;
    stream.DeliverRtp(std::span<const uint8_t>(data + pos, len));
    pos += len;
    now += 7;
    stream.Process();
  }
  (void)stream.GetStats();
  return 0;
}
