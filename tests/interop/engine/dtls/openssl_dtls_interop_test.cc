/*
 * Pairs the adapter with an openssl child process and pumps both from a single thread. PeerFiles
 * makes the child's key and certificate, Endpoint ties an adapter to a UDP socket, and Drive moves
 * datagrams from the socket into the adapter, runs its timer and collects the child's output until
 * a condition holds. Nothing is received and no retransmission timer fires outside Drive, so each
 * wait in the tests goes through it. What the child prints, such as its keying material, is then
 * compared with what the adapter reports.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/pc/dtls_srtp_transport.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_stream_adapter.h"
#include "interop/engine/dtls/piped_process.h"

// Our DTLS adapter against the OpenSSL command-line peers (s_server / s_client) over loopback UDP:
// handshake in both roles, use_srtp, the RFC 5764 exporter compared byte for byte, data both ways, and
// the fingerprint check against a real foreign certificate.
namespace {

using dtls_interop::PipedProcess;
namespace fs = std::filesystem;

// Owns a temporary directory with a fresh key and self-signed certificate for the openssl side,
// and deletes it at the end. ok is false when the openssl command failed, so tests assert it
// before using the files.
struct PeerFiles {
  PeerFiles() {
    char tmpl[] = "/tmp/dtls_interop_XXXXXX";
    dir = mkdtemp(tmpl);
    // -nodes leaves the key without a passphrase, so the child can load it without prompting.
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
                      key() + " -out " + cert() + " -subj /CN=openssl-peer -days 2 >/dev/null 2>&1";
    ok = std::system(cmd.c_str()) == 0;
  }
  ~PeerFiles() { fs::remove_all(dir); }
  std::string key() const { return dir + "/key.pem"; }
  std::string cert() const { return dir + "/cert.pem"; }
  rtc::SSLFingerprint fingerprint() const {
    // Hashes the same file that the child is started with, so this is the digest its certificate
    // must have in the handshake.
    std::ifstream f(cert());
    std::stringstream ss;
    ss << f.rdbuf();
    return *rtc::SSLFingerprint::Create("sha-256", *rtc::SSLCertificate::FromPEMString(ss.str()));
  }
  std::string dir;
  bool ok = false;
};

// The address starts zeroed, so bind is asked for port 0 and the kernel picks a free one;
// getsockname then reads it back. The caller owns the descriptor.
int BoundUdpSocket(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// s_server needs its port on the command line, so a number is obtained by binding and closed again
// at once to let the child bind it.
uint16_t FreeUdpPort() {
  uint16_t port = 0;
  close(BoundUdpSocket(&port));
  return port;
}

// Upper case, two digits a byte (0x3f becomes 3F), because the result is compared directly with
// the text openssl prints.
std::string Hex(const std::vector<uint8_t>& v) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : v) s += {kHex[b >> 4], kHex[b & 15]};
  return s;
}

// Runs the adapter on `fd` (and watches the peer's output) until `done` holds or time runs out.
bool Drive(rtc::SSLStreamAdapter& dtls, int fd, PipedProcess& peer, const std::function<bool()>& done,
           std::chrono::seconds limit = std::chrono::seconds(15)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    peer.Drain();
    if (done()) return true;
    // Waits at most 20 ms, or less when the DTLS timer is due sooner, so that done() is checked
    // often even when nothing arrives. The child's output is polled as well, so a new line ends
    // the wait early.
    int timeout = 20;
    if (auto t = dtls.GetTimeoutMs()) timeout = static_cast<int>(std::min<int64_t>(*t, 20));
    pollfd p[2] = {{fd, POLLIN, 0}, {peer.stdout_fd(), POLLIN, 0}};
    poll(p, 2, timeout);
    if (p[0].revents & POLLIN) {
      uint8_t buf[4096];
      sockaddr_in from{};
      socklen_t len = sizeof(from);
      ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
      // On a connected UDP socket an earlier send to a closed port can come back as a receive
      // error; such a result is skipped and the loop goes on.
      if (n > 0) {
        // The first datagram tells a server where the client is.
        connect(fd, reinterpret_cast<sockaddr*>(&from), len);
        dtls.OnPacketReceived(buf, static_cast<size_t>(n));
      }
    }
    // The adapter depends on this call for its timer. Without it a lost handshake flight would not
    // be sent again.
    if (auto t = dtls.GetTimeoutMs(); t && *t <= 0) dtls.HandleTimeout();
  }
  peer.Drain();
  // Checks once more after the last drain, so that output arriving right at the deadline still
  // counts.
  return done();
}

struct Endpoint {
  // The callbacks capture this and read fd when they run, so the socket may be opened last, but an
  // Endpoint must not be moved or copied.
  explicit Endpoint(rtc::SSLRole role) {
    identity = rtc::SSLIdentity::Create("engine");
    dtls->SetIdentity(identity->Clone());
    dtls->SetRole(role);
    // A failed send is deliberately ignored: to DTLS it is just a lost datagram. The negation
    // before the void cast quiets the unused-result warning.
    dtls->SetSendCallback([this](const uint8_t* d, size_t n) { (void)!send(fd, d, n, 0); });
    dtls->SetDataCallback([this](const uint8_t* d, size_t n) { received.append(reinterpret_cast<const char*>(d), n); });
    fd = BoundUdpSocket(&port);
  }
  ~Endpoint() { close(fd); }
  // Connecting a UDP socket sends nothing; it sets the destination that send() needs. The client
  // calls this before StartSSL because it speaks first, while the server gets its destination in
  // Drive.
  void ConnectTo(uint16_t peer_port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(peer_port);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  bool Send(const std::string& s) { return dtls->SendData(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

  std::unique_ptr<rtc::SSLIdentity> identity;
  std::unique_ptr<rtc::SSLStreamAdapter> dtls = rtc::SSLStreamAdapter::Create();
  int fd = -1;
  uint16_t port = 0;
  std::string received;
};

// -naccept 1 makes the server quit after one connection, and -verify asks the client for a
// certificate. The exporter options make it print the key block that the test compares.
std::vector<std::string> SServer(const PeerFiles& files, uint16_t port, const std::string& profiles, int export_len) {
  return {"openssl", "s_server", "-dtls1_2", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
          files.cert(), "-key", files.key(), "-use_srtp", profiles, "-keymatexport", "EXTRACTOR-dtls_srtp",
          "-keymatexportlen", std::to_string(export_len), "-verify", "1", "-naccept", "1"};
}

TEST(DtlsOpenSslInterop, OurClientAgainstSServerForEachSrtpProfile) {
  PeerFiles files;
  ASSERT_TRUE(files.ok);
  struct Case {
    std::string profile;
    int suite;
  };
  const Case cases[] = {{"SRTP_AES128_CM_SHA1_80", rtc::kSrtpAes128CmSha1_80},
                        {"SRTP_AES128_CM_SHA1_32", rtc::kSrtpAes128CmSha1_32},
                        {"SRTP_AEAD_AES_128_GCM", rtc::kSrtpAeadAes128Gcm}};
  for (const Case& c : cases) {
    int key_len = 0, salt_len = 0;
    rtc::GetSrtpKeyAndSaltLengths(c.suite, &key_len, &salt_len);
    // Two directions, each with a key and a salt. The AES-CM profiles give 2 * (16 + 14) = 60
    // bytes, and GCM gives 2 * (16 + 12) = 56.
    int export_len = 2 * (key_len + salt_len);
    uint16_t port = FreeUdpPort();
    PipedProcess server(SServer(files, port, c.profile, export_len));
    Endpoint us(rtc::SSL_CLIENT);
    // We offer the default list while the server is limited to one profile, so the negotiated
    // suite shows that its choice was followed.
    ASSERT_TRUE(us.dtls->SetDtlsSrtpCryptoSuites(rtc::GetDefaultSrtpCryptoSuites()));
    auto fp = files.fingerprint();
    us.dtls->SetPeerCertificateDigest(fp.algorithm, fp.digest.data(), fp.digest.size());
    // The server must be listening before StartSSL, or the first ClientHello would go to a port
    // that nobody has opened.
    ASSERT_TRUE(Drive(*us.dtls, us.fd, server, [&] { return server.Find("ACCEPT").has_value(); }));
    us.ConnectTo(port);
    ASSERT_TRUE(us.dtls->StartSSL());
    // Our side can be connected before the server has printed its key block, so both are awaited;
    // the comparison below dereferences that Find result.
    ASSERT_TRUE(Drive(*us.dtls, us.fd, server, [&] {
      return us.dtls->state() == rtc::SSLState::kConnected && server.Find("Keying material: ");
    })) << server.output();
    EXPECT_EQ(us.dtls->GetDtlsSrtpCryptoSuite(), c.suite);
    EXPECT_EQ(server.Find("SRTP Extension negotiated, profile="), c.profile);

    std::vector<uint8_t> material(static_cast<size_t>(export_len));
    // Null, 0 and false mean that no context is used. In TLS 1.2 an empty context is not the same
    // as none and would give different bytes.
    ASSERT_TRUE(us.dtls->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0, false, material.data(),
                                              material.size()));
    EXPECT_EQ(*server.Find("Keying material: "), Hex(material));
    // Our split of the block: client key then server key, then the salts.
    auto keys = webrtc::ExtractDtlsSrtpKeys(*us.dtls, rtc::SSL_CLIENT);
    ASSERT_TRUE(keys);
    // With a 16-byte key and a 14-byte salt, the client key is bytes 0 to 15, the server key 16 to
    // 31, the client salt 32 to 45 and the server salt 46 to 59. As client we send with bytes 0 to
    // 15 followed by 32 to 45.
    std::vector<uint8_t> expect_send(material.begin(), material.begin() + key_len);
    expect_send.insert(expect_send.end(), material.begin() + 2 * key_len,
                       material.begin() + 2 * key_len + salt_len);
    EXPECT_EQ(keys->send_key, expect_send);

    ASSERT_TRUE(us.Send("ping from engine\n"));
    server.Write("pong from openssl\n");
    EXPECT_TRUE(Drive(*us.dtls, us.fd, server, [&] {
      return server.Find("ping from engine").has_value() && us.received == "pong from openssl\n";
    })) << server.output();
  }
}

TEST(DtlsOpenSslInterop, SClientAgainstOurServerWithItsCertificateChecked) {
  PeerFiles files;
  ASSERT_TRUE(files.ok);
  Endpoint us(rtc::SSL_SERVER);
  ASSERT_TRUE(us.dtls->SetDtlsSrtpCryptoSuites(rtc::GetDefaultSrtpCryptoSuites()));
  auto fp = files.fingerprint();
  us.dtls->SetPeerCertificateDigest(fp.algorithm, fp.digest.data(), fp.digest.size());
  // The server side starts before the child exists. It waits for a ClientHello, and since the
  // socket is already bound, one that arrives before Drive runs is queued.
  ASSERT_TRUE(us.dtls->StartSSL());
  // Only the GCM profile is offered, hence the export length of 56.
  PipedProcess client({"openssl", "s_client", "-dtls1_2", "-connect", "127.0.0.1:" + std::to_string(us.port),
                       "-cert", files.cert(), "-key", files.key(), "-use_srtp", "SRTP_AEAD_AES_128_GCM",
                       "-keymatexport", "EXTRACTOR-dtls_srtp", "-keymatexportlen", "56"});
  ASSERT_TRUE(Drive(*us.dtls, us.fd, client, [&] {
    return us.dtls->state() == rtc::SSLState::kConnected && client.Find("Keying material: ");
  })) << client.output();
  EXPECT_EQ(us.dtls->GetDtlsSrtpCryptoSuite(), rtc::kSrtpAeadAes128Gcm);
  std::vector<uint8_t> material(56);
  ASSERT_TRUE(us.dtls->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0, false, material.data(), 56));
  EXPECT_EQ(*client.Find("Keying material: "), Hex(material));
  // s_client shows the certificate we presented.
  EXPECT_TRUE(client.output().find("CN = engine") != std::string::npos);

  client.Write("from s_client\n");
  ASSERT_TRUE(us.Send("from engine\n"));
  EXPECT_TRUE(Drive(*us.dtls, us.fd, client, [&] {
    return us.received == "from s_client\n" && client.Find("from engine").has_value();
  })) << client.output();
}

TEST(DtlsOpenSslInterop, ForeignCertificateNotMatchingTheFingerprintIsRejected) {
  PeerFiles files;
  ASSERT_TRUE(files.ok);
  for (bool we_are_client : {true, false}) {
    Endpoint us(we_are_client ? rtc::SSL_CLIENT : rtc::SSL_SERVER);
    // The digest of a certificate made just for this line, so it cannot match the one the child
    // presents.
    auto wrong = *rtc::SSLFingerprint::Create("sha-256", rtc::SSLIdentity::Create("x")->certificate());
    us.dtls->SetPeerCertificateDigest(wrong.algorithm, wrong.digest.data(), wrong.digest.size());
    std::unique_ptr<PipedProcess> peer;
    if (we_are_client) {
      uint16_t port = FreeUdpPort();
      // 60 is the block length of the AES-CM profile named here, 2 * (16 + 14).
      peer = std::make_unique<PipedProcess>(SServer(files, port, "SRTP_AES128_CM_SHA1_80", 60));
      ASSERT_TRUE(Drive(*us.dtls, us.fd, *peer, [&] { return peer->Find("ACCEPT").has_value(); }));
      us.ConnectTo(port);
      ASSERT_TRUE(us.dtls->StartSSL());
    } else {
      ASSERT_TRUE(us.dtls->StartSSL());
      peer = std::make_unique<PipedProcess>(std::vector<std::string>{
          "openssl", "s_client", "-dtls1_2", "-connect", "127.0.0.1:" + std::to_string(us.port), "-cert",
          files.cert(), "-key", files.key()});
    }
    EXPECT_TRUE(Drive(*us.dtls, us.fd, *peer, [&] { return us.dtls->state() == rtc::SSLState::kFailed; },
                      std::chrono::seconds(10)))
        << we_are_client;
    // After the failure the adapter has to refuse application data instead of queueing it or
    // sending it.
    EXPECT_FALSE(us.Send("must not pass"));
    peer->Write("nor this\n");
    // The condition never holds, so this pumps for the full second and gives the child's data time
    // to arrive before received is checked.
    Drive(*us.dtls, us.fd, *peer, [] { return false; }, std::chrono::seconds(1));
    EXPECT_TRUE(us.received.empty());
    // The peer saw the handshake fail with an alert.
    EXPECT_TRUE(peer->output().find("alert") != std::string::npos ||
                peer->output().find("error") != std::string::npos)
        << peer->output();
  }
}

}  // namespace
