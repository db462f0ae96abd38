#pragma once

#include "engine/api/stats_types.h"
#include "engine/media/engine/video_receive_stream.h"
#include "engine/media/engine/video_send_stream.h"

namespace webrtc {

// The legacy "ssrc" reports of the video streams, with the value names the session's
// statistics builder reads ("googFrameRateSent", "googDecodeMs", "packetsLost", ...), every
// value as text; and the "VideoBwe" report of the send side's estimate.
StatsReport MakeVideoSenderReport(const VideoSendStream::Stats& stats, double now_ms);
StatsReport MakeVideoReceiverReport(const VideoReceiveStream::Stats& stats, double now_ms);
StatsReport MakeVideoBweReport(const VideoSendStream::Stats& stats, double now_ms);

}  // namespace webrtc
