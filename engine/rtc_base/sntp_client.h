#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace webrtc {

// The SNTP exchange over a UDP socket (RFC 4330), on the calling thread; blocking. Logs through
// the engine's log.

// Fills `out` with the first IPv4 address of `host` and `port`. False (logged) when the name does
// not resolve; true with port 0 left in `out` when it has no IPv4 address.
bool ResolveSntpServer(const std::string& host, uint16_t port, sockaddr_in* out);

// Sends one request to `server` and waits up to `timeout_ms` for its reply; datagrams from any
// other address, and replies that do not answer this request, are skipped. `wall_ms` reads the
// local wall clock in Unix ms. Returns the offset in ms (server minus local).
std::optional<int64_t> QuerySntpOffsetMs(const sockaddr_in& server, int timeout_ms,
                                         const std::function<int64_t()>& wall_ms);

}  // namespace webrtc
