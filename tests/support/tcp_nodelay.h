#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>

namespace testing_support {

// The TCP sockets of this process whose peer (or, with `peer` false, local) port is `port`: nullopt
// when there is none, else whether every one of them has TCP_NODELAY on.
inline std::optional<bool> TcpNoDelayOn(uint16_t port, bool peer) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return std::nullopt;
  std::optional<bool> result;
  while (dirent* e = readdir(dir)) {
    const int fd = atoi(e->d_name);
    struct stat st {};
    if (fd == dirfd(dir) || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    int type = 0;
    socklen_t len = sizeof(type);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) continue;
    sockaddr_in a{};
    len = sizeof(a);
    if ((peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
              : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len)) != 0 ||
        a.sin_family != AF_INET || ntohs(a.sin_port) != port) {
      continue;
    }
    sockaddr_in other{};
    len = sizeof(other);
    if (!peer && getpeername(fd, reinterpret_cast<sockaddr*>(&other), &len) != 0) continue;  // a listener
    int on = 0;
    len = sizeof(on);
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len);
    result = result.value_or(true) && on != 0;
  }
  closedir(dir);
  return result;
}

}  // namespace testing_support
