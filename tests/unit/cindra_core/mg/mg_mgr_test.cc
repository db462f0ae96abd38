#include "cindra_core/source/mg/mg_mgr.h"

#include "cindra_core/source/dns/cindra_dirs.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "support/tcp_nodelay.h"

namespace {

TEST(MgUrl, Parts) {
  EXPECT_EQ(mg_url_host("udp://signal.example.com:8443/path?token=x"), "signal.example.com");
  EXPECT_EQ(mg_url_port("udp://signal.example.com:8443/path?token=x"), 8443);
  EXPECT_EQ(mg_url_uri("http://logs.example.com:8988/upload"), "/upload");
  EXPECT_EQ(mg_url_port("http://logs.example.com/upload"), 80);
  EXPECT_EQ(mg_url_uri("http://h"), "/");
  EXPECT_EQ(mg_url_host("udp://[::1]:53"), "::1");
  EXPECT_EQ(mg_url_host("no-scheme"), "");
  EXPECT_EQ(mg_url_port("udp://h:99999"), 0);
}

struct HttpEvents {
  bool connected = false;
  int status = 0;
  std::string body;
  std::string error;
};

void HttpHandler(mg_connection* c, int ev, void* data, void* fn_data) {
  auto* e = static_cast<HttpEvents*>(fn_data);
  if (ev == MG_EV_CONNECT) {
    e->connected = true;
    std::string req = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc";
    mg_send(c, req.data(), req.size());
  } else if (ev == MG_EV_HTTP_MSG) {
    auto* m = static_cast<MgHttpMessage*>(data);
    e->status = m->status;
    e->body = std::string(m->body);
  } else if (ev == MG_EV_ERROR) {
    e->error = static_cast<const char*>(data);
  }
}

// HTTP client connection against a one-shot server on 127.0.0.1.
TEST(MgHttp, PostAndResponse) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  listen(ls, 1);
  socklen_t len = sizeof(a);
  getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
  std::string request;
  std::optional<bool> nodelay;
  std::thread server([&] {
    int s = accept(ls, nullptr, nullptr);
    char buf[4096];
    while (request.find("abc") == std::string::npos) {
      ssize_t n = recv(s, buf, sizeof(buf), 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    nodelay = testing_support::TcpNoDelayOn(ntohs(a.sin_port), true);
    std::string resp = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    send(s, resp.data(), resp.size(), 0);
    close(s);
  });
  mg_mgr mgr;
  mg_mgr_init(&mgr);
  HttpEvents ev;
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/upload";
  ASSERT_TRUE(mg_http_connect(&mgr, url.c_str(), HttpHandler, &ev));
  int64_t end = mg_millis() + 3000;
  while (ev.status == 0 && ev.error.empty() && mg_millis() < end) mg_mgr_poll(&mgr, 10);
  server.join();
  close(ls);
  mg_mgr_free(&mgr);
  EXPECT_TRUE(ev.connected);
  EXPECT_EQ(ev.status, 200);
  EXPECT_EQ(ev.body, "hello");
  EXPECT_EQ(request.rfind("POST /upload HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(nodelay, true);  // small requests leave at once
}

TEST(MgConnect, NoResolverGivesError) {
  cindra_set_caches_directory("/nonexistent-cindra-test");
  mg_set_dns_servers("", "", "");
  mg_mgr mgr;
  mg_mgr_init(&mgr);
  HttpEvents ev;
  ASSERT_TRUE(mg_connect(&mgr, "udp://needs-dns.example:5000", HttpHandler, &ev));
  mg_mgr_poll(&mgr, 0);
  EXPECT_EQ(ev.error, "DNS server URL is NULL. Call mg_mgr_init()");
  EXPECT_FALSE(mg_connect(&mgr, "ftp://x:1", HttpHandler, &ev));
  mg_mgr_free(&mgr);
}

}  // namespace
