#include "engine/media/sctp/sctp_transport.h"

#include <arpa/inet.h>
#include <usrsctp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/media/sctp/usrsctp_library.h"
#include "engine/p2p/base/packet_transport_internal.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"

namespace cricket {
namespace {

// SCTP packets ride in DTLS over UDP: 1280 (IPv6 minimum MTU) minus IPv6, UDP and DTLS overheads.
constexpr uint32_t kSctpMtu = 1191;

int OnSctpInbound(struct socket* /*sock*/, union sctp_sockstore /*addr*/, void* data, size_t length,
                  struct sctp_rcvinfo rcv, int flags, void* ulp_info) {
  if (!data) return 1;  // the association is gone
  std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
  free(data);
  UsrSctpLibrary::WithTransport(UsrSctpLibrary::AddressToId(ulp_info), [&](SctpTransport& t) {
    t.OnInboundFromSctp(std::move(copy), rcv.rcv_sid, ntohl(rcv.rcv_ppid), rcv.rcv_ssn, rcv.rcv_tsn, flags);
  });
  return 1;
}

int OnSctpSendSpace(struct socket* /*sock*/, uint32_t /*sb_free*/, void* ulp_info) {
  UsrSctpLibrary::WithTransport(UsrSctpLibrary::AddressToId(ulp_info),
                                [](SctpTransport& t) { t.OnSendSpaceFromSctp(); });
  return 0;
}

uint32_t PpidFor(DataMessageType type, bool empty) {
  switch (type) {
    case DataMessageType::kControl:
      return static_cast<uint32_t>(SctpPpid::kDcep);
    case DataMessageType::kText:
      return static_cast<uint32_t>(empty ? SctpPpid::kTextEmpty : SctpPpid::kText);
    case DataMessageType::kBinary:
      return static_cast<uint32_t>(empty ? SctpPpid::kBinaryEmpty : SctpPpid::kBinary);
  }
  return 0;
}

sockaddr_conn ConnAddress(uintptr_t id, int port) {
  sockaddr_conn sconn{};
  sconn.sconn_family = AF_CONN;
  sconn.sconn_port = htons(static_cast<uint16_t>(port));
  sconn.sconn_addr = UsrSctpLibrary::IdToAddress(id);
  return sconn;
}

}  // namespace

SctpTransport::SctpTransport(TaskPoster post_task, DelayedTaskPoster post_delayed)
    : post_task_(std::move(post_task)), post_delayed_(std::move(post_delayed)) {
  UsrSctpLibrary::Acquire();
  id_ = UsrSctpLibrary::Register(this);
}

SctpTransport::SctpTransport(rtc::Thread* network_thread)
    : SctpTransport([network_thread](std::function<void()> task) { network_thread->PostTask(std::move(task)); },
                    [network_thread](std::function<void()> task, int64_t delay_ms) {
                      network_thread->PostDelayedTask(std::move(task), delay_ms);
                    }) {}

SctpTransport::~SctpTransport() {
  // From here on no usrsctp callback reaches this object.
  UsrSctpLibrary::Unregister(id_);
  FreeKcp();
  if (sock_) {
    usrsctp_close(sock_);
    usrsctp_deregister_address(UsrSctpLibrary::IdToAddress(id_));
  }
  UsrSctpLibrary::Release();
}

void SctpTransport::PostToNetwork(std::function<void(SctpTransport&)> task) {
  std::weak_ptr<int> alive = alive_;
  post_task_([alive, this, task = std::move(task)] {
    if (alive.lock()) task(*this);
  });
}

void SctpTransport::SetDtlsTransport(rtc::PacketTransportInternal* transport) {
  SetPacketSender([transport](const uint8_t* d, size_t n) {
    transport->SendPacket(reinterpret_cast<const char*>(d), n, rtc::PF_NORMAL);
  });
  transport->SetReceivedPacketCallback(
      [this](rtc::PacketTransportInternal*, const char* d, size_t n, int64_t, int) {
        OnPacketRead(reinterpret_cast<const uint8_t*>(d), n);
      });
}

bool SctpTransport::Start(int local_port, int remote_port, int max_message_size) {
  if (sock_) return false;  // one association per transport
  if (max_message_size > kSctpSendBufferSize) {
    RTC_LOG(LS_ERROR) << "Max message size of " << max_message_size << " is larger than send bufffer size "
                      << kSctpSendBufferSize;
    return false;
  }
  if (max_message_size <= 0) {
    RTC_LOG(LS_ERROR) << "Max message size of " << max_message_size << " is too small";
    return false;
  }
  if (local_port <= 0 || local_port > 65535 || remote_port <= 0 || remote_port > 65535) return false;
  local_port_ = local_port;
  remote_port_ = remote_port;
  max_message_size_ = max_message_size;

  usrsctp_register_address(UsrSctpLibrary::IdToAddress(id_));
  sock_ = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, &OnSctpInbound, &OnSctpSendSpace,
                         kSctpSendBufferSize / 4, UsrSctpLibrary::IdToAddress(id_));
  if (!sock_ || !ConfigureSocket()) {
    RTC_LOG(LS_ERROR) << "SCTP socket setup failed: errno " << errno;
    if (sock_) usrsctp_close(sock_);
    sock_ = nullptr;
    usrsctp_deregister_address(UsrSctpLibrary::IdToAddress(id_));
    return false;
  }
  int send_size = 0;
  socklen_t opt_len = sizeof(send_size);
  if (usrsctp_getsockopt(sock_, SOL_SOCKET, SO_SNDBUF, &send_size, &opt_len) == 0 &&
      send_size != kSctpSendBufferSize) {
    RTC_LOG(LS_WARNING) << "Got different send size than expected: " << send_size;
  }
  sockaddr_conn local = ConnAddress(id_, local_port_);
  if (usrsctp_bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) return false;
  sockaddr_conn remote = ConnAddress(id_, remote_port_);
  // Both ends connect; SCTP resolves the collision of the two INITs (RFC 4960 section 5.2).
  if (usrsctp_connect(sock_, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) < 0 &&
      errno != EINPROGRESS) {
    return false;
  }
  sctp_paddrparams params{};
  std::memcpy(&params.spp_address, &remote, sizeof(remote));
  params.spp_flags = SPP_PMTUD_DISABLE;
  params.spp_pathmtu = kSctpMtu;
  usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_PEER_ADDR_PARAMS, &params, sizeof(params));
  return true;
}

bool SctpTransport::ConfigureSocket() {
  if (usrsctp_set_non_blocking(sock_, 1) < 0) return false;
  // Closing aborts at once instead of lingering through a graceful shutdown.
  linger l{1, 0};
  if (usrsctp_setsockopt(sock_, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) < 0) return false;
  sctp_assoc_value reset{};
  reset.assoc_id = SCTP_ALL_ASSOC;
  reset.assoc_value = SCTP_ENABLE_RESET_STREAM_REQ;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, &reset, sizeof(reset)) < 0)
    return false;
  int on = 1;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_NODELAY, &on, sizeof(on)) < 0) return false;
  // Each send is one whole message (or its first part, see ContinuePendingSend).
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_EXPLICIT_EOR, &on, sizeof(on)) < 0) return false;
  sctp_initmsg init{};
  init.sinit_num_ostreams = kMaxSctpStreams;
  init.sinit_max_instreams = kMaxSctpStreams;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_INITMSG, &init, sizeof(init)) < 0) return false;
  for (uint16_t type : {SCTP_ASSOC_CHANGE, SCTP_SEND_FAILED_EVENT, SCTP_SENDER_DRY_EVENT,
                        SCTP_STREAM_RESET_EVENT}) {
    sctp_event event{};
    event.se_assoc_id = SCTP_ALL_ASSOC;
    event.se_on = 1;
    event.se_type = type;
    if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_EVENT, &event, sizeof(event)) < 0) return false;
  }
  return true;
}

bool SctpTransport::OpenStream(int sid) { return OpenStream(sid, 0, 0); }

bool SctpTransport::OpenStream(int sid, int kcp_conv, int kcp_role) {
  CreateKcp(kcp_conv, kcp_role);
  if (sid < 0 || sid >= kMaxSctpStreams) return false;
  if (streams_.count(sid)) return false;  // open, or still closing
  streams_[sid] = StreamState{};
  return true;
}

bool SctpTransport::ResetStream(int sid) {
  auto it = streams_.find(sid);
  if (it == streams_.end()) return false;
  if (it->second.closure_initiated) return true;
  it->second.closure_initiated = true;
  queued_resets_.insert(sid);
  SendQueuedStreamResets();
  return true;
}

ssize_t SctpTransport::SendChunk(const SendDataParams& params, uint32_t ppid, const uint8_t* data,
                                 size_t size) {
  sctp_sendv_spa spa{};
  spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
  spa.sendv_sndinfo.snd_sid = static_cast<uint16_t>(params.sid);
  spa.sendv_sndinfo.snd_ppid = htonl(ppid);
  spa.sendv_sndinfo.snd_flags = SCTP_EOR;
  if (!params.ordered) spa.sendv_sndinfo.snd_flags |= SCTP_UNORDERED;
  // RFC 3758 partial reliability: a retransmission count or a lifetime.
  if (params.max_rtx_count) {
    spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
    spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_RTX;
    spa.sendv_prinfo.pr_value = static_cast<uint32_t>(*params.max_rtx_count);
  } else if (params.max_rtx_ms) {
    spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
    spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_TTL;
    spa.sendv_prinfo.pr_value = static_cast<uint32_t>(*params.max_rtx_ms);
  }
  return usrsctp_sendv(sock_, data, size, nullptr, 0, &spa, static_cast<socklen_t>(sizeof(spa)),
                       SCTP_SENDV_SPA, 0);
}

SendDataResult SctpTransport::SendData(const SendDataParams& params, const std::vector<uint8_t>& payload) {
  if (!sock_) {
    RTC_LOG(LS_WARNING) << "->SendMessageInternal(...): Not sending packet with sid=" << params.sid
                        << " len=" << payload.size() << " before Start().";
    return SDR_ERROR;
  }
  auto it = streams_.find(params.sid);
  if (it == streams_.end() || it->second.closure_initiated) {
    RTC_LOG(LS_WARNING) << "->SendMessageInternal(...): Not sending data because sid is unknown or closing: "
                        << params.sid;
    return SDR_ERROR;
  }
  if (payload.size() > static_cast<size_t>(max_message_size_)) {
    RTC_LOG(LS_WARNING) << "Attempting to send message of size " << payload.size()
                        << " which is larger than limit " << max_message_size_;
    return SDR_ERROR;
  }
  if (kcp_ && params.type != DataMessageType::kControl) {
    // KCP carries the message as it is; the channel-open handshake stays on SCTP.
    int r = kcp_->session->Send(payload.data(), static_cast<int>(payload.size()));
    kcp_->session->Flush();
    if (r < 0) {
      RTC_LOG(LS_WARNING) << KcpTag() << " send refused: " << r << ", len=" << payload.size();
      return SDR_ERROR;
    }
    return SDR_SUCCESS;
  }
  if (!ready_to_send_ || pending_send_) return SDR_BLOCK;
  // An empty message travels as one zero byte under its own PPID (RFC 8831 section 6.6).
  bool empty = payload.empty();
  static const uint8_t kZero = 0;
  uint32_t ppid = PpidFor(params.type, empty);
  const uint8_t* data = empty ? &kZero : payload.data();
  size_t size = empty ? 1 : payload.size();
  ssize_t sent = SendChunk(params, ppid, data, size);
  if (sent < 0) {
    if (errno == EWOULDBLOCK || errno == EAGAIN) {
      ready_to_send_ = false;
      return SDR_BLOCK;
    }
    return SDR_ERROR;
  }
  if (static_cast<size_t>(sent) < size) {
    // usrsctp took the head of the message; the rest follows when there is room again.
    pending_send_ = PendingSend{params, ppid, std::vector<uint8_t>(data, data + size),
                                static_cast<size_t>(sent)};
    ready_to_send_ = false;
  }
  return SDR_SUCCESS;
}

bool SctpTransport::ContinuePendingSend() {
  while (pending_send_) {
    PendingSend& p = *pending_send_;
    ssize_t sent = SendChunk(p.params, p.ppid, p.data.data() + p.offset, p.data.size() - p.offset);
    if (sent < 0) {
      if (errno == EWOULDBLOCK || errno == EAGAIN) return false;
      pending_send_.reset();  // the association failed; the message is lost
      return true;
    }
    p.offset += static_cast<size_t>(sent);
    if (p.offset >= p.data.size()) {
      pending_send_.reset();
      return true;
    }
    if (sent == 0) return false;
  }
  return true;
}

void SctpTransport::OnPacketRead(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (SdesRequested()) {
    if (KcpInputEncrypted(data, size)) return;
    // Keys asked for but not usable (a failed re-key): nothing is taken in clear.
    if (!codec_->IsKeyed()) return;
    uint8_t plain[kCodecBufferSize] = {};
    int len = kCodecBufferSize;
    if (codec_->on_read_data(data, static_cast<int>(size), plain, &len) != 0) return;
    RTC_LOG_V(rtc::LS_VERBOSE) << "->OnPacketRead(...):  length=" << size << ", started: " << (sock_ != nullptr)
                               << ", nb_buffer:" << len;
    if (!sock_) {
      RTC_LOG(LS_WARNING) << "->OnPacketRead(...):  invalid packet input sctp lib";
      return;
    }
    usrsctp_conninput(UsrSctpLibrary::IdToAddress(id_), plain, static_cast<size_t>(len), 0);
    return;
  }
  if (IsKcpDatagram(data, size)) {
    KcpInput(data, size);
    return;
  }
  if (SdesAesCodec::IsSctpPacket(data, static_cast<int>(size)) != 0) return;
  RTC_LOG_V(rtc::LS_VERBOSE) << "->OnPacketRead(...):  length=" << size << ", started: " << (sock_ != nullptr);
  if (sock_) usrsctp_conninput(UsrSctpLibrary::IdToAddress(id_), data, size, 0);
}

int SctpTransport::OnOutboundPacketFromSctp(const uint8_t* data, size_t size) {
  std::vector<uint8_t> packet;
  if (SdesRequested()) {
    // Once SDES is in use a packet goes out encrypted or not at all.
    uint8_t out[kCodecBufferSize] = {};
    int len = kCodecBufferSize;
    if (!codec_->IsKeyed() || size > static_cast<size_t>(kCodecBufferSize) ||
        codec_->on_write_data(data, static_cast<int>(size), out, &len) != 0) {
      RTC_LOG(LS_ERROR) << "OnSctpOutboundPacket: Failed on_write_data";
      return kOutputError;
    }
    packet.assign(out, out + len);
  } else {
    packet.assign(data, data + size);
  }
  // Sent from the network sequence: never from inside usrsctp.
  PostToNetwork([packet = std::move(packet)](SctpTransport& t) {
    if (t.packet_sender_) t.packet_sender_(packet.data(), packet.size());
  });
  return 0;
}

void SctpTransport::OnInboundFromSctp(std::vector<uint8_t> data, uint16_t sid, uint32_t ppid, uint32_t ssn,
                                      uint32_t tsn, int flags) {
  PostToNetwork([data = std::move(data), sid, ppid, ssn, tsn, flags](SctpTransport& t) mutable {
    t.HandleData(std::move(data), sid, ppid, ssn, tsn, flags);
  });
}

void SctpTransport::OnSendSpaceFromSctp() {
  PostToNetwork([](SctpTransport& t) { t.SetReadyToSend(); });
}

void SctpTransport::HandleData(std::vector<uint8_t> data, uint16_t sid, uint32_t ppid, uint32_t ssn,
                               uint32_t tsn, int flags) {
  if (flags & MSG_NOTIFICATION) {
    HandleNotification(data);
    return;
  }
  RTC_LOG_V(rtc::LS_VERBOSE) << "->OnDataOrNotificationFromSctp(...): SCTP data chunk length=" << data.size()
                             << ", sid=" << sid << ", ppid=" << ppid << ", ssn=" << ssn << ", cum-tsn=" << tsn
                             << ", flag=" << flags << ", u_flag=" << 0
                             << ", is_unorder=" << 0 << ", eor=" << ((flags & MSG_EOR) ? "y" : "n");
  if (partial_sid_ && *partial_sid_ != sid) {
    if (flags & MSG_EOR) {
      // A whole message of another stream: deliver it and keep the pending one.
      RTC_LOG_V(rtc::LS_VERBOSE) << "->OnDataOrNotificationFromSctp(...): direct send out, without buffer";
      DeliverMessage(sid, ppid, ssn, tsn, std::move(data));
      return;
    }
    RTC_LOG(LS_WARNING) << "Received a new SID without EOR in the previous"
                        << " SCTP packet. Discarding the previous packet.";
    partial_incoming_.clear();
    partial_sid_.reset();
  }
  if (!(flags & MSG_EOR)) {
    partial_incoming_.insert(partial_incoming_.end(), data.begin(), data.end());
    partial_sid_ = sid;
    if (partial_incoming_.size() < static_cast<size_t>(kSctpSendBufferSize)) return;
    // Too large to hold: hand out what we have.
    RTC_LOG(LS_INFO) << "Handing out partial SCTP message.";
    data = std::move(partial_incoming_);
  } else if (partial_sid_) {
    partial_incoming_.insert(partial_incoming_.end(), data.begin(), data.end());
    data = std::move(partial_incoming_);
  }
  partial_incoming_.clear();
  partial_sid_.reset();
  DeliverMessage(sid, ppid, ssn, tsn, std::move(data));
}

void SctpTransport::DeliverMessage(uint16_t sid, uint32_t ppid, uint32_t ssn, uint32_t tsn,
                                   std::vector<uint8_t> payload) {
  ReceiveDataParams params;
  params.sid = sid;
  params.ssn = ssn;
  params.tsn = tsn;
  switch (static_cast<SctpPpid>(ppid)) {
    case SctpPpid::kDcep:
      params.type = DataMessageType::kControl;
      break;
    case SctpPpid::kText:
    case SctpPpid::kTextPartial:
      params.type = DataMessageType::kText;
      break;
    case SctpPpid::kTextEmpty:
      params.type = DataMessageType::kText;
      payload.clear();
      break;
    case SctpPpid::kBinary:
    case SctpPpid::kBinaryPartial:
      params.type = DataMessageType::kBinary;
      break;
    case SctpPpid::kBinaryEmpty:
      params.type = DataMessageType::kBinary;
      payload.clear();
      break;
    default:
      return;  // not a data-channel payload
  }
  if (observer_) observer_->OnDataReceived(params, std::move(payload));
}

void SctpTransport::HandleNotification(const std::vector<uint8_t>& data) {
  if (data.size() < 8) return;  // type, flags, length
  sctp_notification n{};
  std::memcpy(&n, data.data(), std::min(data.size(), sizeof(n)));
  switch (n.sn_header.sn_type) {
    case SCTP_ASSOC_CHANGE: {
      if (data.size() < sizeof(sctp_assoc_change)) return;
      const sctp_assoc_change& change = n.sn_assoc_change;
      if (change.sac_state == SCTP_COMM_UP) {
        RTC_LOG(LS_INFO) << "SCTP association up: " << change.sac_outbound_streams << " out / "
                         << change.sac_inbound_streams << " in streams";
        max_outbound_streams_ = change.sac_outbound_streams;
        max_inbound_streams_ = change.sac_inbound_streams;
        if (observer_) observer_->OnAssociationUp();
        SetReadyToSend();
      } else if (change.sac_state == SCTP_COMM_LOST || change.sac_state == SCTP_SHUTDOWN_COMP ||
                 change.sac_state == SCTP_CANT_STR_ASSOC) {
        RTC_LOG(LS_WARNING) << "SCTP association lost (state " << change.sac_state << ")";
        ready_to_send_ = false;
        if (observer_) observer_->OnClosedAbruptly();
      }
      break;
    }
    case SCTP_SENDER_DRY_EVENT:
      SetReadyToSend();
      break;
    case SCTP_STREAM_RESET_EVENT:
      HandleStreamResetEvent(data.data(), data.size());
      break;
    default:
      break;
  }
}

void SctpTransport::HandleStreamResetEvent(const uint8_t* data, size_t size) {
  if (size < sizeof(sctp_stream_reset_event)) return;
  sctp_stream_reset_event event{};
  std::memcpy(&event, data, sizeof(event));
  size_t length = std::min<size_t>(event.strreset_length, size);
  if (length < sizeof(sctp_stream_reset_event)) return;
  size_t count = (length - sizeof(sctp_stream_reset_event)) / sizeof(uint16_t);
  const uint8_t* list = data + sizeof(sctp_stream_reset_event);
  bool failed = event.strreset_flags & (SCTP_STREAM_RESET_DENIED | SCTP_STREAM_RESET_FAILED);
  for (size_t i = 0; i < count; ++i) {
    uint16_t sid;
    std::memcpy(&sid, list + i * sizeof(uint16_t), sizeof(sid));
    if (failed) {
      // Ask again later.
      if (resets_in_flight_.erase(sid)) queued_resets_.insert(sid);
      continue;
    }
    auto it = streams_.find(sid);
    if (it == streams_.end()) continue;
    if (event.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN) {
      it->second.incoming_reset_done = true;
      if (!it->second.closure_initiated) {
        // The peer closes the channel: close our side too (RFC 8831 section 6.7).
        it->second.closure_initiated = true;
        queued_resets_.insert(sid);
        if (observer_) observer_->OnClosingProcedureStartedRemotely(sid);
      }
    }
    if (event.strreset_flags & SCTP_STREAM_RESET_OUTGOING_SSN) {
      resets_in_flight_.erase(sid);
      it->second.outgoing_reset_done = true;
    }
    CompleteClosureIfDone(sid);
  }
  if (failed) resets_in_flight_.clear();
  SendQueuedStreamResets();
}

void SctpTransport::CompleteClosureIfDone(int sid) {
  auto it = streams_.find(sid);
  if (it == streams_.end()) return;
  if (it->second.incoming_reset_done && it->second.outgoing_reset_done) {
    streams_.erase(it);
    if (observer_) observer_->OnClosingProcedureComplete(sid);
  }
}

void SctpTransport::SendQueuedStreamResets() {
  if (!sock_ || queued_resets_.empty() || !resets_in_flight_.empty()) return;
  std::vector<uint8_t> buf(sizeof(sctp_reset_streams) + queued_resets_.size() * sizeof(uint16_t));
  auto* reset = reinterpret_cast<sctp_reset_streams*>(buf.data());
  reset->srs_assoc_id = SCTP_ALL_ASSOC;
  reset->srs_flags = SCTP_STREAM_RESET_OUTGOING;
  reset->srs_number_streams = static_cast<uint16_t>(queued_resets_.size());
  size_t i = 0;
  for (int sid : queued_resets_) reset->srs_stream_list[i++] = static_cast<uint16_t>(sid);
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_RESET_STREAMS, buf.data(),
                         static_cast<socklen_t>(buf.size())) < 0) {
    return;  // a request is outstanding or the association is not up yet: retried on the next event
  }
  resets_in_flight_ = std::move(queued_resets_);
  queued_resets_.clear();
}

void SctpTransport::SetReadyToSend() {
  if (!ContinuePendingSend()) return;
  SendQueuedStreamResets();
  if (ready_to_send_) return;
  ready_to_send_ = true;
  if (observer_) observer_->OnReadyToSend();
}

void SctpTransport::SetSdesKeys(const std::string& send_key, const std::string& recv_key) {
  RTC_LOG(LS_INFO) << "SetSdesKeys send:" << send_key.size() << ", recv:" << recv_key.size();
  sdes_requested_ = true;
  if (codec_->Init(send_key, recv_key) != 0) {
    RTC_LOG(LS_ERROR) << "SetSdesKeys: keys refused, data channel traffic is dropped until new keys";
  }
}

}  // namespace cricket
