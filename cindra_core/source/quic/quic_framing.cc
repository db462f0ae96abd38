/*
 * Turns message bodies into length-prefixed frames and back, and holds outgoing frames until the
 * peer has acknowledged them. FrameReader collects stream chunks in one buffer and hands complete
 * bodies to a sink. SendQueue takes frames through Enqueue, offers their bytes in order through
 * Drain and frees them in Ack, with a mutex guarding its state.
 */
#include "cindra_core/source/quic/quic_framing.h"

#include <algorithm>
#include <cstring>

#include "cindra_core/source/log/cindra_log.h"

namespace cindra::quic {

std::optional<std::vector<uint8_t>> BuildFrame(const uint8_t* data, size_t size) {
  if (size > kMaxBodySize) return std::nullopt;
  std::vector<uint8_t> frame;
  frame.reserve(std::max(kMinFrameBuffer, size + kFrameHeaderSize));
  frame.push_back(0);
  // A size of 70,000 is 0x011170, so the header becomes 00 01 11 70.
  frame.push_back(static_cast<uint8_t>(size >> 16));
  frame.push_back(static_cast<uint8_t>(size >> 8));
  frame.push_back(static_cast<uint8_t>(size));
  frame.insert(frame.end(), data, data + size);
  return frame;
}

int FrameReader::Push(const uint8_t* data, size_t size, const Sink& sink) {
  if (!data || size == 0) return -1;
  if (cache_.empty()) cache_.resize(size > kLargeBody ? size + 128 : kLargeBody);
  // With 8000 bytes held in an 8192-byte buffer, a 1200-byte chunk grows it to 8192 + 1200 + 128 =
  // 9520.
  if (cache_.size() - fill_ < size) cache_.resize(cache_.size() + size + 128);
  memcpy(cache_.data() + fill_, data, size);
  fill_ += size;
  Feed(sink);
  return 0;
}

void FrameReader::Feed(const Sink& sink) {
  if (!sink) {
    cindra_log(CINDRA_LOG_INFO, "message feed without a callback");
    return;
  }
  size_t pos = 0;
  while (fill_ - pos > 0) {
    if (!have_header_) {
      if (fill_ - pos < kFrameHeaderSize) break;
      const uint8_t* h = cache_.data() + pos;
      body_len_ = (size_t{h[1]} << 16) | (size_t{h[2]} << 8) | h[3];
      have_header_ = true;
      if (body_len_ > kLargeBody) {
        cindra_log(CINDRA_LOG_NOTICE, "message body is too large, body_len:%d", static_cast<int>(body_len_));
      }
    }
    // have_header_ implies at least 4 bytes after pos, so the subtraction cannot wrap. With 9
    // bytes held and a 10-byte body, 5 < 10 waits for the next Push; the header stays in the
    // buffer and is not parsed again.
    if (fill_ - pos - kFrameHeaderSize < body_len_) break;
    sink(cache_.data() + pos + kFrameHeaderSize, body_len_);
    pos += kFrameHeaderSize + body_len_;
    have_header_ = false;
    body_len_ = 0;
  }
  if (pos) {
    // Moves the incomplete rest to the front, because the next Feed starts at position 0.
    memmove(cache_.data(), cache_.data() + pos, fill_ - pos);
    fill_ -= pos;
  }
}

size_t SendQueue::Enqueue(std::vector<uint8_t> frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  total_ += frame.size();
  retained_ += frame.size();
  frames_.push_back(Frame{std::move(frame), 0});
  return total_;
}

// Runs write with the mutex held, so write must not call back into this queue.
size_t SendQueue::Drain(const std::function<long(const uint8_t*, size_t)>& write) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t accepted_total = 0;
  while (next_ < frames_.size()) {
    Frame& f = frames_[next_];
    size_t offered = f.data.size() - f.sent;
    long n = write(f.data.data() + f.sent, offered);
    if (n <= 0) {
      cindra_log(CINDRA_LOG_INFO, "xqc_stream_send error %zd", static_cast<ssize_t>(n));
      break;
    }
    size_t accepted = std::min(static_cast<size_t>(n), offered);
    accepted_total += accepted;
    total_ = total_ >= accepted ? total_ - accepted : 0;
    f.sent += accepted;
    if (accepted < offered) break;
    ++next_;
  }
  return accepted_total;
}

void SendQueue::Ack(uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (offset > acked_) {
    cindra_log(CINDRA_LOG_NOTICE, "stream ack out of order, offset:%llu, acked:%llu",
               static_cast<unsigned long long>(offset), static_cast<unsigned long long>(acked_));
    return;
  }
  // With frames of 100 and 50 bytes, an ack of [0, 120) frees the first and moves front_offset_ to
  // 100; the second ends at 150 and stays.
  acked_ = std::max(acked_, offset + length);
  // Frames wholly acknowledged were wholly sent, so they lie before next_.
  while (next_ > 0 && front_offset_ + frames_.front().data.size() <= acked_) {
    size_t size = frames_.front().data.size();
    front_offset_ += size;
    retained_ -= size;
    frames_.pop_front();
    // Removing the front frame shifts the indexes, so next_ moves down to stay on the same frame.
    --next_;
  }
}

bool SendQueue::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_ >= frames_.size();
}

size_t SendQueue::queued_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

size_t SendQueue::retained_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return retained_;
}

void SendQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
  next_ = 0;
  total_ = 0;
  retained_ = 0;
}

}  // namespace cindra::quic
