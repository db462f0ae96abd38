#pragma once

#include <memory>

#include "engine/api/audio_codecs/audio_encoder_factory.h"

namespace webrtc {

// The engine's codec list, in this order: Opus, AMR-WB, PCMU and PCMA, AAC decoding while the
// "MRTC.Aac.Codec" trial is on; G.722 is made on request, never advertised.
std::shared_ptr<AudioEncoderFactory> CreateBuiltinAudioEncoderFactory();
std::shared_ptr<AudioDecoderFactory> CreateBuiltinAudioDecoderFactory();

}  // namespace webrtc
