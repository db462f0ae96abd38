/*
 * Opens, binds and registers a non-blocking UDP socket, then moves datagrams between it and the
 * callbacks. Create() builds the object once the descriptor is bound, and the destructor undoes
 * the registration and closes it. SendTo() and OnEvent() share waiting_for_write_: a send that
 * would block arms EPOLLOUT, and the next writable event disarms it and tells the owner. Incoming
 * datagrams are drained in a bounded loop and handed straight to the read callback.
 */
#include "engine/rtc_base/async_udp_socket.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"

namespace rtc {
namespace {
// The UDP length field has 16 bits and counts the header too, so no payload is cut short by this
// buffer.
constexpr size_t kMaxDatagram = 65536;
// Reads per readiness event, so that one busy socket cannot starve the loop.
constexpr int kMaxReadsPerEvent = 64;
}  // namespace

std::unique_ptr<AsyncUDPSocket> AsyncUDPSocket::Create(PhysicalSocketServer* server,
                                                       const SocketAddress& bind_address) {
  if (!server) return nullptr;
  const int family = bind_address.family();
  if (family != AF_INET && family != AF_INET6) return nullptr;
  int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return nullptr;
  // With V6ONLY set, an IPv4 socket can bind the same port number separately.
  if (family == AF_INET6) {
    int one = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
  }
  sockaddr_storage ss;
  socklen_t len = bind_address.ToSockAddrStorage(&ss);
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    RTC_LOG(LS_WARNING) << "UDP bind to " << bind_address.ToString() << " failed, errno " << errno;
    close(fd);
    return nullptr;
  }
  // For port 0 the kernel has picked the port during bind, so the real address is asked back.
  sockaddr_storage bound;
  socklen_t bound_len = sizeof(bound);
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_len);
  auto local = SocketAddress::FromSockAddr(bound);
  // From here the object owns fd, so the early return below closes it through the destructor.
  std::unique_ptr<AsyncUDPSocket> s(new AsyncUDPSocket(server, fd, local.value_or(bind_address)));
  if (!server->Add(s.get(), EPOLLIN)) return nullptr;
  return s;
}

AsyncUDPSocket::AsyncUDPSocket(PhysicalSocketServer* server, int fd, const SocketAddress& local)
    : server_(server), fd_(fd), local_(local) {}

// Unregistering comes before close, because a closed descriptor number can be reused at once by
// another open.
AsyncUDPSocket::~AsyncUDPSocket() {
  server_->Remove(this);
  close(fd_);
}

int AsyncUDPSocket::SendTo(const void* data, size_t len, const SocketAddress& to) {
  sockaddr_storage ss;
  socklen_t sl = to.ToSockAddrStorage(&ss);
  if (sl == 0) {
    error_ = EAFNOSUPPORT;
    return -1;
  }
  ssize_t n = sendto(fd_, data, len, 0, reinterpret_cast<sockaddr*>(&ss), sl);
  if (n < 0) {
    error_ = errno;
    // The datagram is not queued; the caller has to send it again. The flag keeps further blocked
    // sends from updating the registration again.
    if ((error_ == EAGAIN || error_ == EWOULDBLOCK) && !waiting_for_write_) {
      waiting_for_write_ = true;
      server_->Update(this, EPOLLIN | EPOLLOUT);
    }
    return -1;
  }
  return static_cast<int>(n);
}

void AsyncUDPSocket::OnEvent(uint32_t events) {
  // The flag is cleared before the callback runs, because the callback may send, block again and
  // re-arm EPOLLOUT. In the other order that new request would be lost.
  if ((events & EPOLLOUT) && waiting_for_write_) {
    waiting_for_write_ = false;
    server_->Update(this, EPOLLIN);
    if (ready_to_send_callback_) ready_to_send_callback_(this);
  }
  // EPOLLERR also leads to the reads, since recvfrom is what fetches the pending socket error.
  if (!(events & (EPOLLIN | EPOLLERR))) return;
  std::vector<char> buf(kMaxDatagram);
  for (int i = 0; i < kMaxReadsPerEvent; ++i) {
    sockaddr_storage from;
    socklen_t from_len = sizeof(from);
    ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         &from_len);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) error_ = errno;
      // ICMP errors (ECONNREFUSED) are reported once per read; keep reading.
      if (errno == ECONNREFUSED) continue;
      return;
    }
    auto addr = SocketAddress::FromSockAddr(from);
    if (!addr || !read_callback_) continue;
    // The next pass overwrites buf, so the callback must copy what it wants to keep. An empty
    // datagram arrives with length 0.
    read_callback_(this, buf.data(), static_cast<size_t>(n), *addr, TimeMicros());
  }
}

}  // namespace rtc
