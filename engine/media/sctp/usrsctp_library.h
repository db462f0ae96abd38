#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace cricket {

class SctpTransport;

// Process-wide usrsctp state. The stack is initialised by the first transport and finished after the
// last; Acquire/Release are thread-safe. Transports register under a numeric id, which is also the
// AF_CONN address they give usrsctp, so that callbacks on usrsctp's threads find a live transport or
// nothing.
class UsrSctpLibrary {
 public:
  static void Acquire();
  static void Release();

  static uintptr_t Register(SctpTransport* transport);
  static void Unregister(uintptr_t id);
  // Runs `fn` with the transport registered under `id`, holding the map lock (so the transport cannot
  // go away meanwhile). False when there is none. `fn` must not block or take other locks.
  static bool WithTransport(uintptr_t id, const std::function<void(SctpTransport&)>& fn);

  static void* IdToAddress(uintptr_t id) { return reinterpret_cast<void*>(id); }
  static uintptr_t AddressToId(void* addr) { return reinterpret_cast<uintptr_t>(addr); }
};

}  // namespace cricket
