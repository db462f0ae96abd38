/*
 * Measures how far the local wall clock is from an SNTP server's, using one UDP request and
 * blocking calls. ResolveSntpServer turns a host name into the socket address that
 * QuerySntpOffsetMs then sends to. The query reads the wall clock before sending and after
 * receiving, and leaves packet layout, reply checks and the offset formula to the sntp_packet
 * functions. The two functions share no state.
 */
#include "engine/rtc_base/sntp_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/sntp_packet.h"

namespace webrtc {
// Walks the resolver's list and stops at the first IPv4 entry that can also be printed. With no
// such entry the result is still true and `out` is not written, so a caller that zeroes it first
// can recognise this by port 0.
bool ResolveSntpServer(const std::string& host, uint16_t port, sockaddr_in* out) {
  if (host.empty() || !out) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (rc != 0) {
    RTC_LOG(LS_ERROR) << "getaddrinfo failed:" << gai_strerror(rc);
    return false;
  }
  for (addrinfo* ai = result; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
    out->sin_family = AF_INET;
    // Stored in network byte order, the form in which the query later compares it with a reply's
    // source port.
    out->sin_port = htons(port);
    out->sin_addr = in->sin_addr;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &out->sin_addr, text, sizeof(text))) {
      RTC_LOG(LS_INFO) << "Resolve host:" << text;
      break;
    }
    RTC_LOG(LS_ERROR) << "inet_ntop failed";
  }
  // The address was copied into `out` by value, so the list can go now.
  freeaddrinfo(result);
  return true;
}

// Returns nullopt when the socket, the send or the wait fails. Otherwise the offset is positive
// when the server is ahead: sent at 1000, received at 1040, server time 1520 gives 1520 - 1000 -
// 20 = 500 ms.
std::optional<int64_t> QuerySntpOffsetMs(const sockaddr_in& server, int timeout_ms,
                                         const std::function<int64_t()>& wall_ms) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    RTC_LOG(LS_INFO) << "new socket fail";
    return std::nullopt;
  }
  timeval tv{0, timeout_ms * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0)
    RTC_LOG(LS_INFO) << "setsockopt SO_SNDTIMEO fail";
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0)
    RTC_LOG(LS_INFO) << "setsockopt SO_RCVTIMEO fail";

  const int64_t t0 = wall_ms();
  // Kept for the whole wait: a reply is accepted only if it echoes exactly this timestamp.
  const NtpTimestamp sent = UnixMsToNtpTimestamp(t0);
  const auto request = BuildSntpRequest(sent);
  ssize_t n = sendto(fd, request.data(), request.size(), 0,
                     reinterpret_cast<const sockaddr*>(&server), sizeof(server));
  if (n != static_cast<ssize_t>(request.size())) {
    RTC_LOG(LS_INFO) << "write to fail:" << n;
    close(fd);
    return std::nullopt;
  }

  // One deadline for the whole wait: datagrams that are not our reply do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    // Recomputed on each pass from the steady clock, so a wall clock adjustment cannot stretch or
    // cut the wait. The cast drops fractions, so less than 1 ms left counts as expired and ends in
    // the failure branch below.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p{fd, POLLIN, 0};
    int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready <= 0) {
      close(fd);
      RTC_LOG(LS_INFO) << "read socket fail:" << ready;
      return std::nullopt;
    }
    // Larger than the 48 bytes that are parsed; the tail of a datagram over 64 bytes is cut off,
    // which does not affect the fields read.
    std::array<uint8_t, 64> buffer{};
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    n = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 &from_len);
    if (n < 0) continue;  // an ICMP error of an earlier datagram, or a spurious wake-up
    // Read before the checks and logging, so that their cost does not count as network delay.
    const int64_t t1 = wall_ms();
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != server.sin_addr.s_addr ||
        from.sin_port != server.sin_port) {
      RTC_LOG(LS_INFO) << "ignore ntp reply from another address";
      continue;
    }
    auto reply = SntpPacket::Parse(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
    if (!reply || !IsAcceptableSntpReply(*reply, sent)) {
      RTC_LOG(LS_INFO) << "ignore ntp reply that does not answer the request";
      continue;
    }
    close(fd);
    const int64_t server_ms = NtpTimestampToUnixMs(reply->transmit);
    const int64_t offset = ComputeSntpOffsetMs(server_ms, t0, t1);
    RTC_LOG(LS_INFO) << "Get ntp time " << server_ms << " request time " << t0
                     << " cost:" << (t1 - t0) << "ms"
                     << " offset:" << offset << "ms";
    return offset;
  }
}

}  // namespace webrtc
