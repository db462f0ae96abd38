#pragma once

#include <memory>

#include "engine/api/audio_codecs/audio_encoder_factory.h"

namespace webrtc {

// The engine's codec list, in this order: Opus (advertised), PCMU and PCMA (advertised), G.722
// (made when asked for, not advertised).
std::shared_ptr<AudioEncoderFactory> CreateBuiltinAudioEncoderFactory();
std::shared_ptr<AudioDecoderFactory> CreateBuiltinAudioDecoderFactory();

}  // namespace webrtc
