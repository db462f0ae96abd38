#pragma once

// Message framing on the signalling stream:
//
//   0        1                 4
//   +--------+--------+--------+--------+------------------+
//   |   0    |  body length, 24-bit big-endian |  body ... |
//   +--------+--------+--------+--------+------------------+
//
// Byte 0 is written as 0 and not read on receipt.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace cindra::quic {

constexpr size_t kFrameHeaderSize = 4;
constexpr size_t kMaxBodySize = (1u << 24) - 1;
constexpr size_t kLargeBody = 8192;
constexpr size_t kQueueWarnBytes = 10240;
constexpr size_t kMinFrameBuffer = 2048;

// Header and body of one message; empty when the body does not fit the 24-bit length.
std::optional<std::vector<uint8_t>> BuildFrame(const uint8_t* data, size_t size);

// Reassembles stream bytes into messages. Lives on the connection thread.
class FrameReader {
 public:
  // Called for each complete frame; the body is valid only during the call.
  using Sink = std::function<void(const uint8_t* body, size_t size)>;

  // Appends a chunk and delivers every complete frame; -1 for an empty chunk.
  int Push(const uint8_t* data, size_t size, const Sink& sink);
  size_t buffered() const { return fill_; }
  size_t capacity() const { return cache_.size(); }

 private:
  void Feed(const Sink& sink);

  std::vector<uint8_t> cache_;
  size_t fill_ = 0;
  size_t body_len_ = 0;  // 0 while the header is not read
  bool have_header_ = false;
};

// Frames for the stream, filled from any thread, drained on the connection thread. The stream keeps
// pointers into the bytes it took until the peer acknowledges them (it reads them again to
// retransmit), so a frame is freed only once `Ack` has covered all of it.
class SendQueue {
 public:
  // Takes a built frame; the unsent total after it.
  size_t Enqueue(std::vector<uint8_t> frame);
  // Offers unsent bytes, oldest first, to `write` (returns accepted bytes, <= 0 when blocked) until it
  // accepts less than offered. Total bytes accepted.
  size_t Drain(const std::function<long(const uint8_t*, size_t)>& write);
  // The peer acknowledged stream bytes [offset, offset + length); ranges come in order.
  void Ack(uint64_t offset, uint64_t length);
  // Nothing left to offer (bytes waiting for their acknowledgement may remain).
  bool empty() const;
  // Bytes not yet taken by the stream.
  size_t queued_bytes() const;
  // Bytes held: not yet taken, or taken and not yet acknowledged.
  size_t retained_bytes() const;
  void Clear();

 private:
  struct Frame {
    std::vector<uint8_t> data;
    size_t sent = 0;
  };
  mutable std::mutex mutex_;
  std::deque<Frame> frames_;
  size_t next_ = 0;           // first frame with unsent bytes
  uint64_t front_offset_ = 0; // stream offset of the first frame's first byte
  uint64_t acked_ = 0;        // stream bytes acknowledged
  size_t total_ = 0;          // unsent bytes
  size_t retained_ = 0;       // bytes of all frames held
};

}  // namespace cindra::quic
