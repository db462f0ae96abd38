#pragma once

#include <json/value.h>

#include <cstdint>

// What the remote-SDP adjustment takes from the client configuration.
struct RtcRemoteSdpAdjustOptions {
  bool isEnableHighProfile = false;
  int64_t audioBitrate = -1;          // kbps; > 0 asks for maxaveragebitrate
  int64_t audioChannelTransport = 0;  // 1 asks for stereo
  int64_t audioBitrateMode = 1;       // 0 asks for constant bit rate
};

// The server's JSEP ({"type", "sdp", ...}) rewritten so that the local sending follows the
// configuration: H.264 high profile and the Opus parameters. The argument is not changed. Pure.
Json::Value RtcRemoteSdpAdjustProcessRemoteJsep(const Json::Value& jsep, const RtcRemoteSdpAdjustOptions& options);
