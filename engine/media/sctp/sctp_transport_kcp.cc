// The data-channel transport's KCP mode: one KCP conversation per transport carries the data
// messages over the same datagram path as SCTP; SCTP keeps the association and the channel-open
// handshake. KCP datagrams are told apart by their conversation id (first four bytes).
#include <algorithm>
#include <cstring>

#include "engine/media/sctp/sctp_transport.h"
#include "engine/media/sctp/usrsctp_library.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"

namespace cricket {
namespace {

// Starting size only: KcpRecvLoop grows its buffer when a longer message is waiting.
constexpr int kKcpRecvBufferSize = 4096;
// Used both as the period of the Update timer and as the interval given to SetNoDelay, so the two
// stay equal.
constexpr int kKcpIntervalMs = 20;

const char* KcpCommandName(uint8_t cmd) {
  switch (cmd) {
    case 81: return "psh";
    case 82: return "ack";
    case 83: return "ask";
    case 84: return "tell";
    case 10: return "ping";
    case 11: return "pong";
    case 12: return "close";
    case 13: return "fail";
    default: return "";
  }
}

// Assembles the value byte by byte, so neither the alignment of `p` nor the host byte order
// matters: 01 02 00 00 reads as 513. The caller must have four bytes.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

// Does nothing for a conversation id below 1 or while a session exists, so a second id cannot
// replace the first.
void SctpTransport::CreateKcp(int conv, int role) {
  if (conv < 1 || kcp_) return;
  auto record = std::make_unique<KcpRecord>();
  record->transport_id = id_;
  record->role = static_cast<uint8_t>(role);
  // The output callback captures the numeric id instead of `this`; each datagram then looks the
  // transport up and finds it registered or gets nothing.
  uintptr_t transport_id = id_;
  const char* tag = role ? "[kcpp]" : "[kcps]";
  record->session = CreateKcpSession(static_cast<uint32_t>(conv), [transport_id, tag](const uint8_t* d, int n) {
    if (transport_id == 0) {
      RTC_LOG(LS_ERROR) << tag << " mkcp output transport is nil";
      return kOutputError;
    }
    int result = kOutputError;
    // WithTransport holds the map lock while OnKcpOutput runs. If the lookup fails, `result` keeps
    // kOutputError.
    if (!UsrSctpLibrary::WithTransport(transport_id, [&](SctpTransport& t) { result = t.OnKcpOutput(d, n); })) {
      RTC_LOG(LS_ERROR) << tag << " output failed to get transport: " << transport_id;
    }
    return result;
  });
  if (!record->session) {
    RTC_LOG(LS_ERROR) << tag << " kcp create failed, conv:" << conv;
    return;
  }
  record->session->SetWindowSize(4096, 4096);
  record->session->SetNoDelay(1, kKcpIntervalMs, 2, 1);
  record->session->SetMtu(548);
  // The members are set only once the session exists, so a failed creation leaves the transport
  // without KCP. KcpTag reads the role through `kcp_`, hence the log line after the move.
  kcp_conv_ = conv;
  kcp_ = std::move(record);
  RTC_LOG(LS_INFO) << KcpTag() << " alloc 0x" << std::hex << reinterpret_cast<uintptr_t>(this) << std::dec
                   << " conv:" << conv;
  ScheduleKcpTimer();
}

// Each run posts the next one, which gives a 20 ms tick. Without `post_delayed_` there is no tick.
void SctpTransport::ScheduleKcpTimer() {
  if (!post_delayed_) return;
  std::weak_ptr<int> alive = alive_;
  post_delayed_(
      [alive, this] {
        // The task holds a bare `this`, so the token must be tested before any member is read. An
        // expired token also ends the chain.
        if (!alive.lock()) return;
        if (kcp_conv_ > 0 && kcp_) kcp_->session->Update(static_cast<uint32_t>(rtc::TimeMillis()));
        ScheduleKcpTimer();
      },
      kKcpIntervalMs);
}

void SctpTransport::FreeKcp() {
  if (!kcp_) return;
  RTC_LOG(LS_INFO) << KcpTag() << " free 0x" << std::hex << reinterpret_cast<uintptr_t>(this) << std::dec;
  kcp_.reset();
  kcp_conv_ = 0;
}

const char* SctpTransport::KcpTag() const { return kcp_ && kcp_->role ? "[kcpp]" : "[kcps]"; }

// The size test comes before the read, so datagrams under four bytes are never read. Conversation
// 5 matches the leading bytes 05 00 00 00.
bool SctpTransport::IsKcpDatagram(const uint8_t* data, size_t size) const {
  return kcp_ && size >= 4 && ReadLe32(data) == static_cast<uint32_t>(kcp_conv_);
}

// The result tells whether the datagram was KCP, not whether it could be decrypted; false leaves
// it to the caller.
bool SctpTransport::KcpInputEncrypted(const uint8_t* data, size_t size) {
  if (size < static_cast<size_t>(kKcpHeaderSize) || !IsKcpDatagram(data, size)) return false;
  // A bare header has no payload to decrypt; OnKcpOutput likewise sends such datagrams in the
  // clear.
  if (size == static_cast<size_t>(kKcpHeaderSize)) {
    KcpInput(data, size);
    return true;
  }
  uint8_t clear[kCodecBufferSize] = {};
  // The header travels unencrypted, which is why the conversation id could be matched before
  // decryption.
  std::memcpy(clear, data, kKcpHeaderSize);
  int len = kCodecBufferSize - kKcpHeaderSize;
  if (size > static_cast<size_t>(kCodecBufferSize) ||
      codec_->on_read_raw(data + kKcpHeaderSize, static_cast<int>(size) - kKcpHeaderSize, clear + kKcpHeaderSize,
                          &len) != 0) {
    return true;  // KCP, but not ours to read: dropped
  }
  KcpInput(clear, static_cast<size_t>(kKcpHeaderSize + len));
  return true;
}

// Needs a live `kcp_`. The flush follows the input directly instead of waiting for the next tick,
// and then completed messages are drained.
void SctpTransport::KcpInput(const uint8_t* data, size_t size) {
  RTC_LOG(LS_INFO) << KcpTag() << " r(" << size << ") " << (size > 4 ? KcpCommandName(data[4]) : "");
  kcp_->session->Input(data, size);
  kcp_->session->Flush();
  KcpRecvLoop();
}

void SctpTransport::KcpRecvLoop() {
  std::vector<uint8_t> buffer(kKcpRecvBufferSize, 0);
  // `kcp_` is tested on each pass because a message delivered inline below may lead the observer
  // to call back into the transport.
  while (kcp_) {
    int next = kcp_->session->PeekSize();
    if (next < 1) break;
    // A waiting message of 5000 bytes exceeds the initial 4096, so the buffer becomes 5004 bytes
    // and keeps that size for the rest of this drain.
    if (static_cast<size_t>(next) > buffer.size()) {
      RTC_LOG(LS_INFO) << "[mkcp] recvp(" << next << ")";
      buffer.assign(static_cast<size_t>(next) + 4, 0);
    }
    int n = kcp_->session->Recv(buffer.data(), static_cast<int>(buffer.size()));
    if (n < 1) break;
    // One byte is less than the framing and is skipped; exactly two bytes yield an empty message.
    if (n < 2) continue;
    // Two bytes of the sender's framing, then the message.
    std::vector<uint8_t> body(buffer.begin() + 2, buffer.begin() + n);
    static const char kShutdown[] = "shutdown";
    // Matches the eight letters anywhere in the body, without the terminating zero. A match is
    // delivered before the loop continues, while other messages go through PostToNetwork.
    bool shutdown = std::search(body.begin(), body.end(), kShutdown, kShutdown + 8) != body.end();
    if (shutdown) {
      DeliverKcpMessage(std::move(body));
    } else {
      PostToNetwork([body = std::move(body)](SctpTransport& t) mutable { t.DeliverKcpMessage(std::move(body)); });
    }
  }
}

void SctpTransport::DeliverKcpMessage(std::vector<uint8_t> body) {
  ReceiveDataParams params;  // the KCP framing carries no stream id or type
  params.sid = 0;
  params.type = DataMessageType::kText;
  RTC_LOG(LS_INFO) << "->OnDataFromSctpToTransport(...): Posting with length: " << body.size() << " on stream "
                   << params.sid;
  if (observer_) observer_->OnDataReceived(params, std::move(body));
}

int SctpTransport::OnKcpOutput(const uint8_t* data, int size) {
  RTC_LOG(LS_INFO) << KcpTag() << " s(" << size << ") " << (size > 4 ? KcpCommandName(data[4]) : "");
  // The posted task needs its own copy, since `data` is only borrowed for this call.
  std::vector<uint8_t> datagram;
  if (SdesRequested() && size > kKcpHeaderSize) {
    uint8_t out[kCodecBufferSize] = {};
    std::memcpy(out, data, kKcpHeaderSize);
    // Capacity left for the encrypted payload: 100 plain bytes need 114 (112 of cipher text and 2
    // of length).
    int len = kCodecBufferSize - kKcpHeaderSize;
    if (size > kCodecBufferSize ||
        codec_->on_write_raw(data + kKcpHeaderSize, size - kKcpHeaderSize, out + kKcpHeaderSize, &len) != 0) {
      RTC_LOG(LS_ERROR) << KcpTag() << " sdes encode failed";
      return kOutputError;
    }
    datagram.assign(out, out + kKcpHeaderSize + len);
  } else {
    datagram.assign(data, data + size);
  }
  PostToNetwork([datagram = std::move(datagram)](SctpTransport& t) {
    if (t.packet_sender_) t.packet_sender_(datagram.data(), datagram.size());
  });
  // Zero means the datagram was handed to PostToNetwork, not that it has been sent.
  return 0;
}

}  // namespace cricket
