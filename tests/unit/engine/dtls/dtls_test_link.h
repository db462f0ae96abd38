#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_stream_adapter.h"

namespace rtc::dtls_test {

// Two DTLS adapters wired back to back through queues: datagrams move only when Pump runs, so nothing
// re-enters an adapter from its own send callback. A filter may drop datagrams.
struct DtlsPair {
  struct Side {
    std::unique_ptr<SSLStreamAdapter> dtls = SSLStreamAdapter::Create();
    std::unique_ptr<SSLIdentity> identity = SSLIdentity::Create("peer");
    std::deque<std::vector<uint8_t>> inbox;  // datagrams addressed to this side
    std::vector<std::vector<uint8_t>> received_data;
    std::vector<SSLState> states;
    SSLFingerprint fingerprint() const { return *SSLFingerprint::Create("sha-256", identity->certificate()); }
  };

  // Returns true to deliver the datagram; `from_client` tells its direction.
  std::function<bool(bool from_client, const std::vector<uint8_t>&)> filter;
  Side client;
  Side server;

  DtlsPair() {
    Wire(client, server, true);
    Wire(server, client, false);
    client.dtls->SetRole(SSL_CLIENT);
    server.dtls->SetRole(SSL_SERVER);
  }

  void Wire(Side& from, Side& to, bool from_client) {
    from.dtls->SetIdentity(from.identity->Clone());
    from.dtls->SetSendCallback([this, &to, from_client](const uint8_t* d, size_t n) {
      std::vector<uint8_t> datagram(d, d + n);
      if (!filter || filter(from_client, datagram)) to.inbox.push_back(std::move(datagram));
    });
    from.dtls->SetDataCallback(
        [&from](const uint8_t* d, size_t n) { from.received_data.emplace_back(d, d + n); });
    from.dtls->SetStateCallback([&from](SSLState s) { from.states.push_back(s); });
  }

  // Each side learns the other's real fingerprint.
  void ExchangeFingerprints() {
    auto c = client.fingerprint();
    auto s = server.fingerprint();
    server.dtls->SetPeerCertificateDigest(c.algorithm, c.digest.data(), c.digest.size());
    client.dtls->SetPeerCertificateDigest(s.algorithm, s.digest.data(), s.digest.size());
  }

  bool Start() { return server.dtls->StartSSL() && client.dtls->StartSSL(); }

  // Delivers queued datagrams until both inboxes are empty.
  void Pump() {
    for (int guard = 0; guard < 1000 && (!client.inbox.empty() || !server.inbox.empty()); ++guard) {
      for (Side* side : {&server, &client}) {
        while (!side->inbox.empty()) {
          auto d = std::move(side->inbox.front());
          side->inbox.pop_front();
          side->dtls->OnPacketReceived(d.data(), d.size());
        }
      }
    }
  }

  bool BothConnected() const {
    return client.dtls->state() == SSLState::kConnected && server.dtls->state() == SSLState::kConnected;
  }
};

}  // namespace rtc::dtls_test
