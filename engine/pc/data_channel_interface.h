#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace webrtc {

// What the application asks of a data channel (RFC 8831 section 6.4 / the W3C dictionary).
struct DataChannelInit {
  bool ordered = true;
  // At most one of the two; neither means reliable.
  std::optional<int> maxRetransmitTime;  // ms
  std::optional<int> maxRetransmits;
  std::string protocol;
  // Negotiated out of band: both ends create it with the same id, and no DCEP runs.
  bool negotiated = false;
  int id = -1;  // -1: chosen by the DTLS role
  uint16_t priority = 256;  // RFC 8832 "normal"
};

struct DataBuffer {
  DataBuffer() = default;
  DataBuffer(std::vector<uint8_t> d, bool is_binary) : data(std::move(d)), binary(is_binary) {}
  explicit DataBuffer(const std::string& text) : data(text.begin(), text.end()), binary(false) {}
  size_t size() const { return data.size(); }

  std::vector<uint8_t> data;
  bool binary = false;
};

enum class DataState { kConnecting, kOpen, kClosing, kClosed };

// Called on the network sequence; implementations may call back into the channel.
class DataChannelObserver {
 public:
  virtual ~DataChannelObserver() = default;
  virtual void OnStateChange() = 0;
  virtual void OnMessage(const DataBuffer& buffer) = 0;
  virtual void OnBufferedAmountChange(uint64_t /*sent_data_size*/) {}
};

}  // namespace webrtc
