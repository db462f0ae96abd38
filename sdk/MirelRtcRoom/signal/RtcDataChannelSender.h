#pragma once

#include <cstdint>
#include <string>

// The sending surface of the pruned mode's data channels: one text on the channel of a connection
// that carries the label. The session binds it to its engine data channels; any thread may call.
class RtcDataChannelSender {
 public:
  virtual ~RtcDataChannelSender() = default;
  // false when no open channel of that connection has the label.
  virtual bool sendText(bool publisher, const std::string& label, const std::string& text) = 0;

  // The label for a direction (0 publisher, else subscriber) and message type; empty when the pair
  // names no channel (type 6 outside the KCP signalling mode, unknown types).
  static std::string labelFor(int64_t direction, int64_t type, bool kcpSignalling) {
    if (direction != 0) return "MRTC_CLIENT_SIGNAL";
    switch (type) {
      case 0: return "MRTC_CLIENT_P2P_MESSAGE";
      case 1: return "MRTC_CLIENT_MESSAGE";
      case 2: return "MRTC_CLIENT_UNRELIABLE_MESSAGE";
      case 3: return "MRTC_CLIENT_BROADCAST_EVENT";
      case 4: return "MRTC_CLIENT_SIGNAL";
      case 5: return "MRTC_CLIENT_P2P_EVENT";
      case 6: return kcpSignalling ? "MRTC_CLIENT_BROADCAST_EVENT" : "";
      default: return "";
    }
  }
};
