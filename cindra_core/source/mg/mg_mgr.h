#pragma once

// A small connection manager over POSIX sockets: UDP and TCP client connections by URL, an HTTP
// client, a non-blocking poll loop, and a resolver that sends its own DNS queries and keeps the
// process-wide table of dns_table.h (connect at once from the table or its file, refresh in the
// background). IPv4 only.
//
// A manager and its connections belong to the thread that polls it. Handlers run inside
// mg_mgr_poll only, never inside mg_connect; they may send, close connections and open new ones,
// but must not free the manager.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum MgEvent : int {
  MG_EV_ERROR = 0,  // ev_data: const char* message; the connection is closed afterwards
  MG_EV_POLL,       // every poll step; ev_data: int64_t* now
  MG_EV_RESOLVE,    // the peer address is known (once per connection)
  MG_EV_CONNECT,    // UDP: right after the resolve event; TCP: the connection is up
  MG_EV_READ,       // bytes were appended to recv; ev_data: long* their count
  MG_EV_WRITE,      // ev_data: long* bytes written
  MG_EV_CLOSE,
  MG_EV_HTTP_MSG,   // ev_data: MgHttpMessage*; HTTP client connections only
};

struct mg_connection;
struct mg_mgr;
using mg_event_handler_t = void (*)(mg_connection* c, int ev, void* ev_data, void* fn_data);

struct MgHttpMessage {
  std::string_view message;  // head and body
  std::string_view head;
  std::string_view body;
  int status = 0;
};

struct mg_connection {
  mg_mgr* mgr = nullptr;
  unsigned long id = 0;
  int fd = -1;
  uint32_t peer_ip = 0;  // network byte order
  uint16_t peer_port = 0;
  std::string host;  // the name in the URL
  std::vector<unsigned char> recv;
  std::vector<unsigned char> send;
  mg_event_handler_t fn = nullptr;
  void* fn_data = nullptr;

  bool is_udp = false;
  bool is_http = false;
  bool is_resolving = false;
  bool is_connecting = false;
  bool is_closing = false;
  bool is_resolver = false;
  bool is_bg_refresh = false;    // connected from the cache while the name is resolved again
  bool is_dns_timed_out = false;  // later replies are ignored

  // Internal.
  bool resolve_pending = false;
  bool resolved_once = false;
  std::string error_pending;
  int resolver_index = -1;
};

struct MgDnsRequest {
  uint16_t id = 0;
  mg_connection* c = nullptr;
  std::string host;
  int64_t expire = 0;
  int resolver = 0;
};

struct mg_mgr {
  std::list<std::unique_ptr<mg_connection>> conns;  // oldest first
  std::string dns4[2];                              // "udp://a.b.c.d:53"
  std::string dns6;                                 // kept, never queried
  int dnstimeout = 5000;
  mg_connection* dnsc[2] = {nullptr, nullptr};
  // Requests of this manager's connections: a reply can only concern the connections it owns,
  // so the list needs no lock.
  std::vector<MgDnsRequest> pending;
  unsigned long nextid = 1;
  std::function<int64_t()> clock;  // milliseconds; mg_millis by default
  void* userdata = nullptr;
};

// Resolver addresses (IPv4 dotted text, port 53) used by later mg_mgr_init calls. Unset, the first
// two IPv4 name servers of /etc/resolv.conf.
void mg_set_dns_servers(const std::string& first, const std::string& second, const std::string& ipv6);

void mg_mgr_init(mg_mgr* mgr);
void mg_mgr_free(mg_mgr* mgr);
// Waits up to ms for I/O, then serves every connection once.
void mg_mgr_poll(mg_mgr* mgr, int ms);

// url: "udp://host:port", "tcp://host:port" or "http://host[:port]/path". nullptr on a bad URL.
mg_connection* mg_connect(mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data);
mg_connection* mg_http_connect(mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data);
// UDP: one datagram now to the current peer address; TCP: queued. false when it cannot be sent.
bool mg_send(mg_connection* c, const void* data, size_t len);
void mg_close_conn(mg_connection* c);
// Forgets the connection's pending name lookups.
void mg_resolve_cancel(mg_connection* c);
void mg_iobuf_resize(mg_connection* c, size_t size);

std::string mg_url_host(const char* url);
uint16_t mg_url_port(const char* url);
std::string mg_url_uri(const char* url);
int64_t mg_millis();
