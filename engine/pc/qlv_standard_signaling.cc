/*
 * Sends an SDP offer over UDP to one server and hands the answer back, with the socket work done
 * on a thread of its own. Public calls post tasks to that thread; its loop runs them, fires the
 * request timers and polls the wake-up descriptor, the socket and any lookup under way. An offer
 * that finds the host unresolved is stored and starts a lookup, and it goes out when the address
 * arrives. Answers from the server pass through the request manager to the offer request and from
 * there to SignalAnswerSdp.
 */
#include "engine/pc/qlv_standard_signaling.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {

namespace {
constexpr int kOfferMaxSendsBeforeTimeout = 12;  // The 13th send arms the time-out.
constexpr int kOfferFastDelayMs = 50;
constexpr int kMaxDelayMs = 8000;
}  // namespace

// Shared by the client and the helper thread; whichever lets go last frees it.
struct QlvStandardSignaling::Lookup {
  std::string host;
  int port = 0;
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // readable once done
  std::mutex mutex;
  bool done = false;
  bool found = false;
  sockaddr_in6 address{};
  ~Lookup() {
    if (fd >= 0) close(fd);
  }

  void Run() {
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0) result = nullptr;
    const addrinfo* v6 = nullptr;
    const addrinfo* v4 = nullptr;
    for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
      // The first address of each family is kept, and IPv6 wins when both exist.
      if (ai->ai_family == AF_INET6 && !v6) v6 = ai;
      if (ai->ai_family == AF_INET && !v4) v4 = ai;
    }
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    if (v6 != nullptr) {
      a.sin6_addr = reinterpret_cast<const sockaddr_in6*>(v6->ai_addr)->sin6_addr;
    } else if (v4 != nullptr) {
      // The socket is AF_INET6, so an IPv4 address is stored in its mapped form: ten zero bytes,
      // two 0xFF bytes, then the four address bytes.
      a.sin6_addr.s6_addr[10] = 0xFF;
      a.sin6_addr.s6_addr[11] = 0xFF;
      std::memcpy(&a.sin6_addr.s6_addr[12], &reinterpret_cast<const sockaddr_in*>(v4->ai_addr)->sin_addr, 4);
    }
    if (result != nullptr) freeaddrinfo(result);
    {
      // The result is stored before the descriptor is signalled, so the client finds it complete
      // when poll wakes it.
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      found = v6 != nullptr || v4 != nullptr;
      address = a;
    }
    uint64_t one = 1;
    if (fd >= 0) (void)!write(fd, &one, sizeof(one));
  }
};

QlvOfferSignalingRequest::QlvOfferSignalingRequest(QlvStandardSignaling* client)
    : QlvSignalingRequest(std::make_unique<QlvSignalingMessage>()), client_(client) {}

void QlvOfferSignalingRequest::Prepare(QlvSignalingMessage* message) {
  QlvOfferInfo info = client_->offer_info();
  // Write copies and encodes the offer now. Resends repeat those bytes, so a later offer does not
  // change a request already in the table.
  message->Write(info);
}

void QlvOfferSignalingRequest::OnResponse(QlvSignalingMessage* response) {
  client_->OnSignalingRequestResponse(response);
}

void QlvOfferSignalingRequest::OnTimeout() {
  RTC_LOG(LS_INFO) << " Timing-out send qlv offer signaling " << id();
}

void QlvOfferSignalingRequest::OnSent() {
  // Replaces the base version without calling it, as that would count the send twice.
  if (count_++ >= kOfferMaxSendsBeforeTimeout) timeout_ = true;
  RTC_LOG(LS_INFO) << "Sent qlv signaling request " << count_
                   << "; resend delay = " << resend_delay();
}

int QlvOfferSignalingRequest::resend_delay() {
  if (count_ == 0) return 0;
  if (count_ <= 3) return kOfferFastDelayMs;
  // The first four waits are 50 ms, then they double: 100, 200 and so on up to 6400. At the
  // twelfth send 50 << 8 = 12800 is capped to 8000. Thirteen sends with their waits take 28900 ms.
  int shift = std::min(count_ - 4, 8);
  return std::min(kOfferFastDelayMs << shift, kMaxDelayMs);
}

QlvStandardSignaling::QlvStandardSignaling(rtc::Thread* signaling_thread)
    : signaling_thread_(signaling_thread), alive_(std::make_shared<std::atomic<bool>>(true)) {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    RTC_LOG(LS_ERROR) << "fail to start qlv network thread.";
    return;
  }
  // The handler is set before the thread starts, because the thread uses the manager without a
  // lock.
  manager_.SignalSendPacket = [this](const uint8_t* data, size_t length,
                                     QlvSignalingRequest* request) {
    OnSendPacket(data, length, request);
  };
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "QLVThread");
    Run();
  });
}

QlvStandardSignaling::~QlvStandardSignaling() {
  // Answers already posted to the signalling thread see this flag and do nothing. The descriptors
  // are closed only after the join, since the loop polls them until it ends.
  alive_->store(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof(one));
  }
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

void QlvStandardSignaling::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof(one));
}

void QlvStandardSignaling::Run() {
  for (;;) {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Tasks still queued at this point are dropped, not run.
      if (quit_) break;
      tasks.swap(tasks_);
    }
    // Tasks run outside the lock, so other threads can post meanwhile and a task may itself call
    // Post.
    for (auto& task : tasks) task();
    manager_.OnTimer(rtc::TimeMillis());

    // With no timer pending, poll waits without limit; an overdue timer gives 0 and does not wait.
    int timeout_ms = -1;
    if (auto next = manager_.NextTimerMs()) {
      timeout_ms = static_cast<int>(std::max<int64_t>(0, *next - rtc::TimeMillis()));
    }
    // poll ignores negative descriptors, so a socket or lookup that does not exist needs no
    // special case.
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {socket_, POLLIN, 0}, {lookup_ ? lookup_->fd : -1, POLLIN, 0}};
    int n = poll(fds, 3, timeout_ms);
    if (n <= 0) continue;
    if (fds[0].revents & POLLIN) {
      // One read clears the counter however many posts raised it. It comes before the next swap of
      // the queue, so a task posted in between is either taken by that swap or wakes poll again.
      uint64_t value;
      (void)!read(wake_fd_, &value, sizeof(value));
    }
    if (socket_ >= 0 && (fds[1].revents & POLLIN)) OnReadUdpPacket();
    if (lookup_ && (fds[2].revents & POLLIN)) OnLookupDone();
  }
}

bool QlvStandardSignaling::Init(const std::string& host, int port) {
  RTC_LOG(LS_INFO) << "Init hostname:" << host << ":" << port;
  if (!thread_.joinable()) return false;
  // The socket belongs to the client's thread and is therefore opened there. A true result from
  // Init means only that this was queued; a socket failure shows up in the log.
  Post([this, host, port] {
    socket_ = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ >= 0) {
      int off = 0;  // Dual stack, so a v4 or a v6 server is reachable.
      setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
      sockaddr_in6 any{};
      // The port stays 0, so the system picks a free one, which getsockname reads back below.
      any.sin6_family = AF_INET6;
      if (bind(socket_, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
        close(socket_);
        socket_ = -1;
      }
    }
    if (socket_ < 0) {
      RTC_LOG(LS_ERROR) << "qlv signaling connection closed with error " << errno;
      return;
    }
    sockaddr_in6 local{};
    socklen_t len = sizeof(local);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &len);
    local_port_ = ntohs(local.sin6_port);
    host_ = host;
    port_ = port;
    // A numeric address is ready at once; a host name waits for the first offer.
    sockaddr_in6 v6{};
    in_addr v4{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
      resolved_ = true;
    } else if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
      v6.sin6_addr.s6_addr[10] = 0xFF;
      v6.sin6_addr.s6_addr[11] = 0xFF;
      std::memcpy(&v6.sin6_addr.s6_addr[12], &v4, 4);
      resolved_ = true;
    }
    if (resolved_) {
      std::memcpy(&server_, &v6, sizeof(v6));
      server_len_ = sizeof(v6);
    }
  });
  return true;
}

int32_t QlvStandardSignaling::SendOfferSdpOverUdp(const std::string& sdp,
                                                  const std::string& stream_url) {
  if (sdp.empty()) return -1;
  RTC_LOG(LS_INFO) << "SendOfferSdpOverUdp  stream_url_:" << stream_url;
  // A result of 0 means queued, not sent. Tasks run in posting order, so an offer posted after
  // Init finds the socket set up.
  Post([this, sdp, stream_url] { SendOffer(sdp, stream_url); });
  return 0;
}

void QlvStandardSignaling::SendOffer(const std::string& sdp, const std::string& stream_url) {
  stream_url_ = stream_url;
  offer_sdp_ = sdp;
  if (socket_ < 0) return;
  // The offer was stored above, and OnLookupDone sends it once the address is known.
  if (!resolved_) return StartLookup();
  QlvOfferInfo info;
  info.type = 0;
  info.sdp = sdp;
  info.stream_url = stream_url;
  info.transaction_id = 0;
  // Send calls Prepare before it returns, and Prepare reads this member, so it has to be set
  // first.
  offer_info_ = info;
  manager_.Send(std::make_unique<QlvOfferSignalingRequest>(this), rtc::TimeMillis());
}

void QlvStandardSignaling::StartLookup() {
  // An offer made during a lookup only replaces the stored one, so the latest goes out when the
  // lookup ends.
  if (lookup_) return;
  RTC_LOG(LS_INFO) << "Asynchronously resolving signaling server hostname " << host_ << ":"
                   << port_;
  auto lookup = std::make_shared<Lookup>();
  lookup->host = host_;
  lookup->port = port_;
  if (lookup->fd < 0) return;
  lookup_ = lookup;
  // The thread holds its own reference, so the lookup stays valid even if the client is destroyed
  // first.
  std::thread([lookup] { lookup->Run(); }).detach();
}

void QlvStandardSignaling::OnLookupDone() {
  // Taking the pointer out ends the lookup under way, so after a failure the next offer starts a
  // new one.
  auto lookup = std::move(lookup_);
  bool found;
  sockaddr_in6 address;
  {
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (!lookup->done) {
      lookup_ = std::move(lookup);
      return;
    }
    found = lookup->found;
    address = lookup->address;
  }
  if (!found) {
    RTC_LOG(LS_INFO) << "signaling hostname " << host_ << ":" << port_ << " could not be resolved";
    return;
  }
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof(text));
  RTC_LOG(LS_INFO) << "resolved signaling server addr to: " << text;
  std::memcpy(&server_, &address, sizeof(address));
  server_len_ = sizeof(address);
  resolved_ = true;
  // The offer that waited for the address goes out now.
  if (!offer_sdp_.empty()) SendOffer(std::string(offer_sdp_), std::string(stream_url_));
}

void QlvStandardSignaling::OnSendPacket(const uint8_t* data, size_t length,
                                        QlvSignalingRequest* request) {
  if (length == 0) return;
  int result = SendData(data, length);
  // A failed send does not end the request: OnMessage still counts it and sets the next resend.
  if (result < 0) {
    RTC_LOG(LS_WARNING) << "Failed to send qvl minisdp offer  err=" << result
                        << " id=" << request->id();
  }
}

int QlvStandardSignaling::SendData(const uint8_t* data, size_t length) {
  int result = send_retry_.Send(
      stream_url_, length,
      [&] {
        return static_cast<int>(sendto(socket_, data, length, 0,
                                       reinterpret_cast<const sockaddr*>(&server_),
                                       static_cast<socklen_t>(server_len_)));
      },
      [] { return errno; });
  RTC_LOG(LS_INFO) << "SendData sent len:" << result << " retry :" << send_retry_.attempts_made();
  return result;
}

void QlvStandardSignaling::OnReadUdpPacket() {
  uint8_t buffer[65536];
  // Reads until the non-blocking socket has nothing left, so one wake-up handles all waiting
  // datagrams.
  for (;;) {
    sockaddr_in6 from{};
    socklen_t from_len = sizeof(from);
    ssize_t n = recvfrom(socket_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                         &from_len);
    if (n < 0) return;
    RTC_LOG(LS_INFO) << "OnReadUdpPacket len:" << n;
    const auto& server = reinterpret_cast<const sockaddr_in6&>(server_);
    // A dual-stack socket reports IPv4 senders in mapped form, the same form server_ holds, so one
    // 16-byte comparison covers both families.
    bool from_server = resolved_ && from.sin6_port == server.sin6_port &&
                       std::memcmp(&from.sin6_addr, &server.sin6_addr, 16) == 0;
    if (n > 0 && from_server) manager_.CheckResponse(buffer, static_cast<size_t>(n));
  }
}

void QlvStandardSignaling::OnSignalingRequestResponse(QlvSignalingMessage* response) {
  if (response == nullptr) {
    RTC_LOG(LS_INFO) << "OnSignalingRequestResponse response is null";
    return;
  }
  // The text is copied because the response is a local of CheckResponse and is gone before the
  // posted task runs.
  std::string sdp = response->info().sdp;
  if (signaling_thread_ == nullptr) {
    if (SignalAnswerSdp) SignalAnswerSdp(sdp);
    return;
  }
  std::weak_ptr<std::atomic<bool>> alive = alive_;
  signaling_thread_->PostTask([this, alive, sdp] {
    auto flag = alive.lock();
    if (flag && flag->load() && SignalAnswerSdp) SignalAnswerSdp(sdp);
  });
}

}  // namespace webrtc
