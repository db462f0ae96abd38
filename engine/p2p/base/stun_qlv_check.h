#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/p2p/base/candidate.h"
#include "engine/p2p/base/stun_message.h"

namespace cricket {

// Codec flags of STUN_ATTR_QLV_CODEC_FLAGS from the field trials "MRTC.Video.Codec.Type",
// "MRTC.Player.BFrame" and "MRTC.Audio.SampleRate".
uint32_t QlvCodecFlags();

// Attributes that follow USERNAME in a check towards a play-mode (2) remote candidate: the stream
// URL ("|" sent as "/") when there is one, and the codec flags. Nothing for other candidates.
void AddQlvPlayAttributes(const Candidate& remote, StunMessage* msg);

// Adds `padding` random characters as STUN_ATTR_MTU_PADDING; nothing for 0.
void AddMtuPadding(size_t padding, StunMessage* msg);

}  // namespace cricket
