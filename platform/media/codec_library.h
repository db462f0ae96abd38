#pragma once

#include <optional>

#include "platform/media/video_format_description.h"

namespace platform::media {

// Keeps the codec library's own console chatter to errors; called by every session.
void QuietCodecLibraryLogs();

// Whether the codec library can make both an encoder and a decoder of `codec` (the ones the
// sessions and the image coder use): each is opened (and an encoder fed a picture), except the
// H.265 encoder, which is only looked up. Tried once per codec and process; the answer is kept.
bool VideoCodecUsable(VideoCodecFourCC codec);
// For tests: the answer for `codec` from now on (nullopt: probe again).
void SetVideoCodecUsableForTesting(VideoCodecFourCC codec, std::optional<bool> usable);

}  // namespace platform::media
