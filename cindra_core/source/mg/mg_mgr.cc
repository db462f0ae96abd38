#include "cindra_core/source/mg/mg_mgr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "cindra_core/source/dns/dns_message.h"
#include "cindra_core/source/dns/dns_table.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

std::mutex g_settings_mutex;
std::string g_dns[3];
bool g_dns_set = false;

constexpr int kMaxDatagramsPerPoll = 64;
constexpr size_t kMaxDatagram = 65536;

void MgLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MgLog(const char* format, ...) {
  char line[1024];  // "[mg]" lines are cut at 1023 characters
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof(line), format, ap);
  va_end(ap);
  CINDRA_LOG(CINDRA_LOG_INFO, "%s", line);
}

void SystemResolvers(std::string out[2]) {
  std::ifstream f("/etc/resolv.conf");
  std::string line;
  int n = 0;
  while (n < 2 && std::getline(f, line)) {
    std::istringstream in(line);
    std::string key, value;
    in >> key >> value;
    in_addr a;
    if (key == "nameserver" && inet_pton(AF_INET, value.c_str(), &a) == 1) out[n++] = value;
  }
}

struct Url {
  std::string scheme, host, uri = "/";
  uint16_t port = 0;
};

bool ParseUrl(const char* text, Url* u) {
  if (!text) return false;
  std::string s(text);
  size_t p = s.find("://");
  if (p == std::string::npos) return false;
  u->scheme = s.substr(0, p);
  std::string rest = s.substr(p + 3);
  size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) u->uri = rest.substr(slash);
  if (u->uri.empty() || u->uri[0] != '/') u->uri = "/" + u->uri;
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    u->host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else {
    size_t colon = authority.rfind(':');
    u->host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (!port.empty()) {
    char* end = nullptr;
    long v = strtol(port.c_str(), &end, 10);
    if (*end || v < 0 || v > 65535) return false;
    u->port = static_cast<uint16_t>(v);
  } else if (u->scheme == "http" || u->scheme == "ws") {
    u->port = 80;
  } else if (u->scheme == "https" || u->scheme == "wss") {
    u->port = 443;
  }
  return !u->host.empty();
}

void Call(mg_connection* c, int ev, void* data) {
  if (c->fn) c->fn(c, ev, data, c->fn_data);
}

void Error(mg_connection* c, const char* message) {
  if (c->is_closing) return;
  CINDRA_LOG(CINDRA_LOG_INFO, "[mg] %lu error: %s", c->id, message);
  Call(c, MG_EV_ERROR, const_cast<char*>(message));
  c->is_closing = true;
}

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in Peer(const mg_connection* c) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = c->peer_ip;
  a.sin_port = htons(c->peer_port);
  return a;
}

// Opens the socket towards the known peer address.
bool OpenSocket(mg_connection* c) {
  c->fd = socket(AF_INET, c->is_udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (c->fd < 0 || !SetNonBlocking(c->fd)) return false;
  if (!c->is_udp) {
    const int on = 1;
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }
  sockaddr_in a = Peer(c);
  int rc = connect(c->fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  if (rc == 0) return true;
  if (!c->is_udp && errno == EINPROGRESS) {
    c->is_connecting = true;
    return true;
  }
  return false;
}

// The address is known: open the socket now and report the resolve (and, for UDP, the connect)
// event at the next poll step.
void ConnectResolved(mg_connection* c) {
  if (!OpenSocket(c)) {
    c->error_pending = "socket error";
    return;
  }
  c->resolve_pending = true;
}

uint16_t RandomId(const mg_mgr* mgr) {
  for (;;) {
    uint16_t id = static_cast<uint16_t>(arc4random());
    bool used = std::any_of(mgr->pending.begin(), mgr->pending.end(),
                            [&](const MgDnsRequest& r) { return r.id == id; });
    if (!used) return id;
  }
}

void DnsHandler(mg_connection* c, int ev, void* ev_data, void* fn_data);

mg_connection* NewConnection(mg_mgr* mgr, mg_event_handler_t fn, void* fn_data) {
  auto c = std::make_unique<mg_connection>();
  c->mgr = mgr;
  c->id = mgr->nextid++;
  c->fn = fn;
  c->fn_data = fn_data;
  mgr->conns.push_back(std::move(c));
  return mgr->conns.back().get();
}

mg_connection* Resolver(mg_mgr* mgr, int index) {
  if (mgr->dnsc[index]) return mgr->dnsc[index];
  Url u;
  in_addr a;
  if (!ParseUrl(mgr->dns4[index].c_str(), &u) || inet_pton(AF_INET, u.host.c_str(), &a) != 1) return nullptr;
  mg_connection* c = NewConnection(mgr, DnsHandler, nullptr);
  c->is_udp = true;
  c->is_resolver = true;
  c->resolver_index = index;
  c->host = u.host;
  c->peer_ip = a.s_addr;
  c->peer_port = u.port ? u.port : 53;
  if (!OpenSocket(c)) {
    c->is_closing = true;
    return nullptr;
  }
  mgr->dnsc[index] = c;
  return c;
}

void SendQueries(mg_connection* c) {
  mg_mgr* mgr = c->mgr;
  if (mgr->dns4[0].empty() && mgr->dns4[1].empty()) {
    c->error_pending = "DNS server URL is NULL. Call mg_mgr_init()";
    return;
  }
  c->is_resolving = true;
  int64_t now = mgr->clock();
  for (int i = 0; i < 2; ++i) {
    if (mgr->dns4[i].empty()) continue;
    mg_connection* r = Resolver(mgr, i);
    if (!r) continue;
    MgDnsRequest req;
    req.id = RandomId(mgr);
    req.c = c;
    req.host = c->host;
    req.expire = now + mgr->dnstimeout;
    req.resolver = i;
    std::vector<uint8_t> q = dns_build_a_query(req.id, c->host);
    if (q.empty()) continue;
    ::send(r->fd, q.data(), q.size(), MSG_NOSIGNAL);  // a lost query is covered by the time-out
    mgr->pending.push_back(req);
  }
}

void Refresh(mg_connection* c, const std::string& ip) {
  in_addr a;
  inet_pton(AF_INET, ip.c_str(), &a);
  c->peer_ip = a.s_addr;
  ConnectResolved(c);
  MgLog("[mg] dns refresh req");
  c->is_bg_refresh = true;
  SendQueries(c);
}

void Resolve(mg_connection* c) {
  in_addr a;
  if (c->host == "localhost" || inet_pton(AF_INET, c->host.c_str(), &a) == 1) {
    c->peer_ip = c->host == "localhost" ? htonl(INADDR_LOOPBACK) : a.s_addr;
    ConnectResolved(c);
    return;
  }
  std::string ip;
  if (dns_table_lookup(c->host, &ip) && inet_pton(AF_INET, ip.c_str(), &a) == 1) {
    MgLog("[mg] dns resolve from mem");
    Refresh(c, ip);
    return;
  }
  if (dns_table_load() && dns_table_lookup(c->host, &ip) && inet_pton(AF_INET, ip.c_str(), &a) == 1) {
    MgLog("[mg] dns resolve from file");
    Refresh(c, ip);
    return;
  }
  MgLog("[mg] dns no cache, req");
  SendQueries(c);
}

void ForgetRequests(mg_mgr* mgr, const mg_connection* c) {
  mgr->pending.erase(std::remove_if(mgr->pending.begin(), mgr->pending.end(),
                                    [&](const MgDnsRequest& r) { return r.c == c; }),
                     mgr->pending.end());
}

// Takes the requests that match out of the pending list (handlers may change the list).
std::vector<MgDnsRequest> Take(mg_mgr* mgr, const std::function<bool(const MgDnsRequest&)>& match) {
  std::vector<MgDnsRequest> taken;
  auto keep = std::stable_partition(mgr->pending.begin(), mgr->pending.end(),
                                    [&](const MgDnsRequest& r) { return !match(r); });
  taken.assign(keep, mgr->pending.end());
  mgr->pending.erase(keep, mgr->pending.end());
  return taken;
}

void OnDnsReply(mg_connection* resolver) {
  mg_mgr* mgr = resolver->mgr;
  auto reply = DnsReply::Parse(resolver->recv.data(), resolver->recv.size());
  resolver->recv.clear();
  if (!reply) {
    MgLog("[mg] dns reply unparsable");
    return;
  }
  // Only the resolver that was asked may answer, and only the question that was asked.
  auto matched = Take(mgr, [&](const MgDnsRequest& r) {
    return r.id == reply->id && r.resolver == resolver->resolver_index && reply->Answers(r.id, r.host);
  });
  if (matched.empty()) MgLog("[mg] stray dns reply id %u", reply->id);
  for (const MgDnsRequest& req : matched) {
    mg_connection* c = req.c;
    // The first reply of a pair wins; a timed-out connection hears nothing more.
    if (!c->is_resolving || c->is_dns_timed_out || c->is_closing) continue;
    c->is_resolving = false;
    if (reply->addresses.empty()) {
      char message[300];
      std::snprintf(message, sizeof(message), "%s DNS lookup failed", req.host.c_str());
      Error(c, message);
      continue;
    }
    c->peer_ip = reply->addresses[0];
    MgLog("[mg] dns refresh resp:%s", req.host.c_str());
    char text[INET_ADDRSTRLEN];
    in_addr a{reply->addresses[0]};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    if (!c->is_bg_refresh) {
      MgLog("[mg] dns resp resolved");
      ConnectResolved(c);
    } else if (c->is_udp && c->fd >= 0) {
      sockaddr_in peer = Peer(c);  // the next datagram goes to the new address
      connect(c->fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer));
    }
    dns_table_update(req.host, text);
  }
}

void CheckDnsTimeouts(mg_mgr* mgr, int64_t now) {
  auto expired = Take(mgr, [&](const MgDnsRequest& r) { return r.expire < now; });
  for (const MgDnsRequest& req : expired) {
    mg_connection* c = req.c;
    if (!c->is_resolving || c->is_dns_timed_out || c->is_closing) continue;
    if (c->is_bg_refresh) {
      MgLog("[mg] background dns req timeout");
      c->is_resolving = false;  // carries on with the cached address
      ForgetRequests(mgr, c);   // only this connection's requests, never the others'
      continue;
    }
    MgLog("[mg] dns req timeout");
    c->is_dns_timed_out = true;
    Error(c, "DNS timeout");
  }
}

void DnsHandler(mg_connection* c, int ev, void*, void*) {
  if (ev == MG_EV_READ) OnDnsReply(c);
}

// HTTP/1.1 response complete in c->recv: head, then Content-Length bytes (or everything until the
// peer closes when there is no length).
bool DeliverHttp(mg_connection* c, bool eof) {
  std::string_view all(reinterpret_cast<const char*>(c->recv.data()), c->recv.size());
  size_t end = all.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  std::string_view head = all.substr(0, end + 4);
  long length = -1;
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  size_t cl = lower.find("\r\ncontent-length:");
  if (cl != std::string::npos) length = strtol(lower.c_str() + cl + 17, nullptr, 10);
  size_t total;
  if (length >= 0) {
    total = head.size() + static_cast<size_t>(length);
    if (all.size() < total) return false;
  } else {
    if (!eof) return false;
    total = all.size();
  }
  MgHttpMessage m;
  m.message = all.substr(0, total);
  m.head = head;
  m.body = all.substr(head.size(), total - head.size());
  if (head.size() > 12) m.status = atoi(std::string(head.substr(9, 3)).c_str());
  Call(c, MG_EV_HTTP_MSG, &m);
  c->recv.erase(c->recv.begin(), c->recv.begin() + static_cast<long>(total));
  return true;
}

void ReadReady(mg_connection* c) {
  static thread_local std::vector<unsigned char> scratch(kMaxDatagram);
  if (c->is_udp) {
    for (int n = 0; n < kMaxDatagramsPerPoll && !c->is_closing; ++n) {
      ssize_t got = ::recv(c->fd, scratch.data(), scratch.size(), 0);
      if (got < 0) return;  // EAGAIN, or an ICMP error, which is not a reason to give up on UDP
      c->recv.insert(c->recv.end(), scratch.begin(), scratch.begin() + got);
      long count = static_cast<long>(got);
      Call(c, MG_EV_READ, &count);
    }
    return;
  }
  for (;;) {
    ssize_t got = ::recv(c->fd, scratch.data(), scratch.size(), 0);
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Error(c, "recv error");
      return;
    }
    if (got == 0) {
      if (c->is_http) DeliverHttp(c, true);
      c->is_closing = true;
      return;
    }
    c->recv.insert(c->recv.end(), scratch.begin(), scratch.begin() + got);
    long count = static_cast<long>(got);
    Call(c, MG_EV_READ, &count);
    if (c->is_http) {
      while (!c->is_closing && DeliverHttp(c, false)) {
      }
    }
  }
}

void WriteReady(mg_connection* c) {
  if (c->is_connecting) {
    int err = 0;
    socklen_t len = sizeof(err);
    getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      Error(c, "connect failed");
      return;
    }
    c->is_connecting = false;
    Call(c, MG_EV_CONNECT, nullptr);
  }
  while (!c->send.empty() && !c->is_closing) {
    ssize_t n = ::send(c->fd, c->send.data(), c->send.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Error(c, "send error");
      return;
    }
    c->send.erase(c->send.begin(), c->send.begin() + n);
    long count = n;
    Call(c, MG_EV_WRITE, &count);
  }
}

bool Served(const mg_connection* c) {
  // Waiting for its address: nothing to read or write yet. Under refresh it works normally.
  return c->fd >= 0 && !c->is_closing && !(c->is_resolving && !c->is_bg_refresh);
}

}  // namespace

void mg_set_dns_servers(const std::string& first, const std::string& second, const std::string& ipv6) {
  std::lock_guard<std::mutex> lock(g_settings_mutex);
  g_dns[0] = first;
  g_dns[1] = second;
  g_dns[2] = ipv6;
  g_dns_set = true;
}

void mg_mgr_init(mg_mgr* mgr) {
  *mgr = mg_mgr();
  mgr->clock = &mg_millis;
  signal(SIGPIPE, SIG_IGN);
  std::string servers[3];
  {
    std::lock_guard<std::mutex> lock(g_settings_mutex);
    if (g_dns_set) {
      for (int i = 0; i < 3; ++i) servers[i] = g_dns[i];
    } else {
      SystemResolvers(servers);
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (!servers[i].empty()) mgr->dns4[i] = "udp://" + servers[i] + ":53";
  }
  if (!servers[2].empty()) mgr->dns6 = "udp://[" + servers[2] + "]:53";
  mgr->dnstimeout = 5000;
}

void mg_mgr_free(mg_mgr* mgr) {
  for (auto& c : mgr->conns) {
    Call(c.get(), MG_EV_CLOSE, nullptr);
    if (c->fd >= 0) close(c->fd);
  }
  mgr->conns.clear();
  mgr->pending.clear();
  mgr->dnsc[0] = mgr->dnsc[1] = nullptr;
}

static mg_connection* Connect(mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data, bool http) {
  Url u;
  if (!ParseUrl(url, &u)) return nullptr;
  if (u.scheme != "udp" && u.scheme != "tcp" && u.scheme != "http") return nullptr;
  mg_connection* c = NewConnection(mgr, fn, fn_data);
  c->is_udp = u.scheme == "udp";
  c->is_http = http;
  c->host = u.host;
  c->peer_port = u.port;
  Resolve(c);
  return c;
}

mg_connection* mg_connect(mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data) {
  return Connect(mgr, url, fn, fn_data, false);
}

mg_connection* mg_http_connect(mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data) {
  return Connect(mgr, url, fn, fn_data, true);
}

bool mg_send(mg_connection* c, const void* data, size_t len) {
  if (!c || c->fd < 0 || c->is_closing) return false;
  if (c->is_udp) return ::send(c->fd, data, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len);
  const auto* p = static_cast<const unsigned char*>(data);
  c->send.insert(c->send.end(), p, p + len);
  return true;
}

void mg_close_conn(mg_connection* c) { c->is_closing = true; }

void mg_resolve_cancel(mg_connection* c) {
  ForgetRequests(c->mgr, c);
  c->is_resolving = false;
}

void mg_iobuf_resize(mg_connection* c, size_t size) { c->recv.reserve(size); }

void mg_mgr_poll(mg_mgr* mgr, int ms) {
  // Events decided in mg_connect or a previous step.
  for (auto& up : mgr->conns) {
    mg_connection* c = up.get();
    if (!c->error_pending.empty()) {
      std::string m;
      m.swap(c->error_pending);
      Error(c, m.c_str());
    }
    if (c->resolve_pending && !c->is_closing) {
      c->resolve_pending = false;
      if (!c->resolved_once) {
        c->resolved_once = true;
        Call(c, MG_EV_RESOLVE, nullptr);
      }
      if (c->is_udp && !c->is_closing) Call(c, MG_EV_CONNECT, nullptr);
    }
  }

  std::vector<pollfd> fds;
  std::vector<mg_connection*> polled;
  for (auto& up : mgr->conns) {
    mg_connection* c = up.get();
    if (!Served(c)) continue;
    pollfd p{c->fd, POLLIN, 0};
    if (!c->send.empty() || c->is_connecting) p.events |= POLLOUT;
    fds.push_back(p);
    polled.push_back(c);
  }
  if (!fds.empty()) {
    if (poll(fds.data(), fds.size(), ms) > 0) {
      for (size_t i = 0; i < fds.size(); ++i) {
        mg_connection* c = polled[i];
        if (c->is_closing) continue;
        if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) {
          if (c->is_connecting || !c->send.empty()) WriteReady(c);
        }
        if (!c->is_closing && !c->is_connecting && (fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
          ReadReady(c);
      }
    }
  } else if (ms > 0) {
    poll(nullptr, 0, ms);
  }

  int64_t now = mgr->clock();
  for (auto& up : mgr->conns) {
    if (!up->is_closing) Call(up.get(), MG_EV_POLL, &now);
  }
  CheckDnsTimeouts(mgr, now);

  // A resolver connection is closed when nothing is waiting on it; the next query opens it again.
  for (int i = 0; i < 2; ++i) {
    mg_connection* r = mgr->dnsc[i];
    if (!r) continue;
    bool waiting = std::any_of(mgr->pending.begin(), mgr->pending.end(),
                               [&](const MgDnsRequest& q) { return q.resolver == i; });
    if (!waiting) {
      CINDRA_LOG(CINDRA_LOG_TRACE, "close dns conn(%lu)\n", r->id);
      r->is_closing = true;
      mgr->dnsc[i] = nullptr;
    }
  }

  for (auto it = mgr->conns.begin(); it != mgr->conns.end();) {
    mg_connection* c = it->get();
    if (!c->is_closing) {
      ++it;
      continue;
    }
    ForgetRequests(mgr, c);
    Call(c, MG_EV_CLOSE, nullptr);
    if (c->fd >= 0) close(c->fd);
    for (auto& r : mgr->dnsc) {
      if (r == c) r = nullptr;
    }
    it = mgr->conns.erase(it);
  }
}

std::string mg_url_host(const char* url) {
  Url u;
  return ParseUrl(url, &u) ? u.host : "";
}

uint16_t mg_url_port(const char* url) {
  Url u;
  return ParseUrl(url, &u) ? u.port : 0;
}

std::string mg_url_uri(const char* url) {
  Url u;
  return ParseUrl(url, &u) ? u.uri : "";
}

int64_t mg_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
