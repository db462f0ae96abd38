#include "engine/media/sctp/usrsctp_library.h"

#include <usrsctp.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "engine/media/sctp/sctp_transport.h"
#include "engine/media/sctp/sctp_transport_internal.h"

namespace cricket {
namespace {

std::mutex g_init_mutex;
int g_users = 0;

std::mutex g_map_mutex;
std::map<uintptr_t, SctpTransport*>& Map() {
  static auto* map = new std::map<uintptr_t, SctpTransport*>();
  return *map;
}
uintptr_t g_next_id = 1;

// Called by usrsctp, on the thread that drove it or on its timer thread, for every packet it sends.
// Never feeds anything back into usrsctp from here.
int OnSctpOutboundPacket(void* addr, void* data, size_t length, uint8_t /*tos*/, uint8_t /*set_df*/) {
  uintptr_t id = UsrSctpLibrary::AddressToId(addr);
  int result = 0;
  UsrSctpLibrary::WithTransport(id, [&](SctpTransport& t) {
    result = t.OnOutboundPacketFromSctp(static_cast<const uint8_t*>(data), length);
  });
  return result;
}

}  // namespace

void UsrSctpLibrary::Acquire() {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (g_users++ > 0) return;
  usrsctp_init(0, &OnSctpOutboundPacket, nullptr);
  // No ECN, address reconfiguration or authentication over a DTLS path.
  usrsctp_sysctl_set_sctp_ecn_enable(0);
  usrsctp_sysctl_set_sctp_asconf_enable(0);
  usrsctp_sysctl_set_sctp_auth_enable(0);
  usrsctp_sysctl_set_sctp_sendspace(SctpTransportInternal::kSctpSendBufferSize);
  usrsctp_sysctl_set_sctp_nr_outgoing_streams_default(SctpTransportInternal::kMaxSctpStreams);
  // Faster recovery on a lossy path than the stack's defaults (60 s / 1 s / 10 / 5).
  usrsctp_sysctl_set_sctp_rto_max_default(200);
  usrsctp_sysctl_set_sctp_rto_min_default(100);
  usrsctp_sysctl_set_sctp_assoc_rtx_max_default(200);
  usrsctp_sysctl_set_sctp_path_rtx_max_default(200);
}

void UsrSctpLibrary::Release() {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (--g_users > 0) return;
  // usrsctp_finish refuses while closed sockets still linger in its timers.
  for (int i = 0; i < 300 && usrsctp_finish() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

uintptr_t UsrSctpLibrary::Register(SctpTransport* transport) {
  std::lock_guard<std::mutex> lock(g_map_mutex);
  uintptr_t id = g_next_id++;
  Map()[id] = transport;
  return id;
}

void UsrSctpLibrary::Unregister(uintptr_t id) {
  std::lock_guard<std::mutex> lock(g_map_mutex);
  Map().erase(id);
}

bool UsrSctpLibrary::WithTransport(uintptr_t id, const std::function<void(SctpTransport&)>& fn) {
  std::lock_guard<std::mutex> lock(g_map_mutex);
  auto it = Map().find(id);
  if (it == Map().end()) return false;
  fn(*it->second);
  return true;
}

}  // namespace cricket
