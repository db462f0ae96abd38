// The SDP section tools and the remote-SDP adjustment on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/MirelRtcRoom/model/RtcRemoteSdpAdjust.h"
#include "sdk/util/RTCSDPUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The first NUL splits the input into two texts, so "a\0b" gives "a" and "b". Without a NUL the
  // first text takes everything and the second is empty. A trailing NUL is fine, as substr accepts
  // a position equal to the size.
  size_t cut = text.find('\0');
  std::string first = text.substr(0, cut);
  std::string second = cut == std::string::npos ? std::string() : text.substr(cut + 1);

  RTCSDPUtils utils(first);
  utils.sdpString();
  utils.createNewSDPWithPartialSDP(second);
  // The parity of the input size picks the flag, so both settings get covered.
  utils.getPartialSDPWithTotalSDP(second, size % 2 == 0);
  RTCSDPUtils::sdpCheckDataChannelAttr(first, false);
  RTCSDPUtils::descriptionForDescription({"offer", first}, second.substr(0, 16));

  Json::Value jsep;
  jsep["type"] = "answer";
  jsep["sdp"] = first;
  RtcRemoteSdpAdjustOptions options;
  options.isEnableHighProfile = true;
  options.audioBitrate = 32;
  options.audioChannelTransport = 1;
  options.audioBitrateMode = 0;
  RtcRemoteSdpAdjustProcessRemoteJsep(jsep, options);
  return 0;
}
