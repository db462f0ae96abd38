// Hostile datagrams into a KCP control block, interleaved with sends, receives and updates.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cindra_core/depends/kcp/ikcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ikcpcb* kcp = ikcp_create(0x01020304, nullptr);
  ikcp_setoutput(kcp, [](const char*, int, ikcpcb*, void*) { return 0; });
  ikcp_nodelay(kcp, 1, 10, 2, 1);
  ikcp_setmtu(kcp, 548);
  ikcp_send(kcp, "hello", 5);
  uint32_t now = 0;
  std::vector<char> buf(1 << 16);
  // Datagrams are separated by a two-byte length; the conversation id is forced on most of them.
  size_t at = 0;
  while (at + 2 <= size) {
    size_t len = (data[at] | data[at + 1] << 8) % 4096;
    at += 2;
    if (len > size - at) len = size - at;
    std::vector<char> d(data + at, data + at + len);
    if (d.size() >= 4 && (d[0] & 1)) {
      d[0] = 4, d[1] = 3, d[2] = 2, d[3] = 1;
    }
    ikcp_input(kcp, d.data(), static_cast<long>(d.size()));
    at += len;
    now += 10;
    ikcp_update(kcp, now);
    while (ikcp_recv(kcp, buf.data(), static_cast<int>(buf.size())) >= 0) {
    }
  }
  ikcp_release(kcp);
  return 0;
}
