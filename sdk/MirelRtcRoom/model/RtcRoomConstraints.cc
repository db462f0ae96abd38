#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"

#include <cstdio>

std::string RtcRoomConstraints::version() {
  // The number already ends in a blank, the format adds one more.
  char text[64];
  std::snprintf(text, sizeof(text), "%s %s", "MRTC.iOS.SDK V3.3.0 ", "84e1daf");
  return text;
}
