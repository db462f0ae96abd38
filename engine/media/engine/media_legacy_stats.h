#pragma once

#include "engine/api/stats_types.h"
#include "engine/media/engine/video_media_channel.h"

namespace cricket {

// Completes a video channel's legacy reports with the values the room SDK reads that the stream
// reports leave out and the stream statistics already carry: the sender's "packetsLostFraction", the
// estimate's "googSendLostRatio" (per mille of the fraction lost) and the receiver's
// "googVideoFrameRenderDelay". A value the report has is kept.
void AddVideoLegacyValues(const VideoMediaChannel& channel, webrtc::StatsReports* reports);

}  // namespace cricket
