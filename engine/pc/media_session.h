#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/audio_codecs/audio_format.h"
#include "engine/api/video_codecs/sdp_video_format.h"
#include "engine/pc/session_description.h"

namespace webrtc {

// How media keys are agreed: DTLS-SRTP (RFC 5764), SDES (RFC 4568) or not at all (plain RTP).
enum class KeyExchange { kDtls, kSdes, kNone };

struct MediaSenderOptions {
  std::string track_id;
  std::vector<std::string> stream_ids;
  uint32_t ssrc = 0;
  uint32_t rtx_ssrc = 0;  // video only, 0: none
  std::string cname;
};

// One m= section the local side wants (a transceiver, or the data channels).
struct MediaDescriptionOptions {
  std::string media;  // "audio", "video", "application"
  std::string mid;
  cricket::MediaDirection direction = cricket::MediaDirection::kSendRecv;
  bool stopped = false;
  std::optional<MediaSenderOptions> sender;
  std::vector<cricket::Codec> codec_preferences;  // empty: the defaults
};

struct MediaSessionOptions {
  std::vector<MediaDescriptionOptions> sections;
  KeyExchange key_exchange = KeyExchange::kDtls;
  // ufrag, pwd, options and the certificate fingerprint; setup is chosen here.
  cricket::TransportInfo transport;
  std::vector<cricket::SdpCandidate> candidates;
  std::vector<cricket::CryptoParams> cryptos;  // SDES: our keys, one per suite
  int sctp_port = 5000;
  int max_message_size = 262144;
  std::string session_id = "0";
  std::string session_version = "2";
  // An answer to a re-offer keeps the DTLS role it took first.
  std::optional<std::string> answer_setup;
  // The video codecs of the media engine's factories; empty: DefaultVideoCodecs.
  std::vector<cricket::Codec> video_codecs;
};

// Builds offers and answers (RFC 8829 5.2 and 5.3) for unified plan with everything bundled.
class MediaSessionDescriptionFactory {
 public:
  // The builtin audio codec factories' formats, numbered by the payload-type mapper.
  static std::vector<cricket::Codec> DefaultAudioCodecs();
  // Offer codecs for the formats an encoder factory (`send`) and a decoder factory (`receive`)
  // advertise: each format once, the sendable ones first, numbered by the payload-type mapper
  // (AMR-WB 98, stereo AAC 114 to 117, ...); then telephone-event (126).
  static std::vector<cricket::Codec> AudioCodecsForSpecs(const std::vector<AudioCodecSpec>& send,
                                                         const std::vector<AudioCodecSpec>& receive);
  // The video codecs offered without a media engine of codec factories: those of
  // VideoCodecsForFormats for the formats the default decoder factory lists (H.264 Constrained
  // High and Baseline, H.265, H.263, JPEG).
  static std::vector<cricket::Codec> DefaultVideoCodecs();
  // Offer codecs for a codec factory's formats: the formats the video channel can receive, in
  // the given order, each with its RTX, numbered from 96 past the audio payload types (JPEG
  // keeps its static 26); then flexfec-03 (35) when the "WebRTC-FlexFEC-03-Advertised" field
  // trial is on.
  static std::vector<cricket::Codec> VideoCodecsForFormats(const std::vector<SdpVideoFormat>& formats);
  static std::vector<cricket::RtpExtension> DefaultAudioExtensions();
  static std::vector<cricket::RtpExtension> DefaultVideoExtensions();

  static cricket::SessionDescription CreateOffer(const MediaSessionOptions& options);
  // nullopt with `error` when the offer cannot be answered (no common transport or keys).
  static std::optional<cricket::SessionDescription> CreateAnswer(const cricket::SessionDescription& offer,
                                                                 const MediaSessionOptions& options,
                                                                 std::string* error);
};

// RFC 6184 8.2.2: same profile (profile_idc and the constraint flags that define it) and the same
// packetization-mode (absent means 0).
bool H264CodecsMatch(const cricket::Codec& a, const cricket::Codec& b);
// Codecs are the same format: name, clock rate, channels, and the codec-specific identity.
bool CodecsMatch(const cricket::Codec& a, const cricket::Codec& b);

}  // namespace webrtc
