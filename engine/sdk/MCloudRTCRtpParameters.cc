/*
 * Translates RTP parameters between the engine's record and the platform's. Reading copies
 * encodings and codecs out; writing lays only the encodings over a base record. The directions are
 * therefore not symmetric: edits to transactionId, codecs or ssrc in the platform record do not
 * reach the engine, which gets the base's values.
 */
#include "engine/sdk/MCloudRTCRtpParameters.h"

MCloudRTCRtpParameters MCloudRTCRtpParameters::FromNative(const webrtc::RtpParameters& n) {
  MCloudRTCRtpParameters p;
  p.transactionId = n.transaction_id;
  for (const auto& e : n.encodings) {
    MCloudRTCRtpEncodingParameters x;
    x.rid = e.rid;
    x.isActive = e.active;
    x.maxBitrateBps = e.max_bitrate_bps;
    x.minBitrateBps = e.min_bitrate_bps;
    // The engine's rate is a double and this one an int, so the fraction is cut: 29.97 reads as
    // 29, and writing that back sends 29.0.
    if (e.max_framerate) x.maxFramerate = static_cast<int>(*e.max_framerate);
    x.scaleResolutionDownBy = e.scale_resolution_down_by;
    x.ssrc = e.ssrc;
    p.encodings.push_back(x);
  }
  for (const auto& c : n.codecs) p.codecs.push_back({c.payload_type, c.name, c.kind, c.clock_rate, c.num_channels});
  return p;
}

webrtc::RtpParameters MCloudRTCRtpParameters::ToNative(const webrtc::RtpParameters& base) const {
  webrtc::RtpParameters n = base;
  n.encodings.clear();
  for (size_t i = 0; i < encodings.size(); ++i) {
    const auto& x = encodings[i];
    // Encodings pair with the base by index, not by rid, so reordering them mixes one layer's
    // hidden fields into another. One past the base's end starts from engine defaults.
    webrtc::RtpEncodingParameters e = i < base.encodings.size() ? base.encodings[i] : webrtc::RtpEncodingParameters();
    e.rid = x.rid;
    e.active = x.isActive;
    e.max_bitrate_bps = x.maxBitrateBps;
    e.min_bitrate_bps = x.minBitrateBps;
    e.max_framerate = x.maxFramerate ? std::optional<double>(*x.maxFramerate) : std::nullopt;
    e.scale_resolution_down_by = x.scaleResolutionDownBy;
    n.encodings.push_back(e);
  }
  return n;
}
