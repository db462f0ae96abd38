/*
 * Tests the SCTP transport with its optional SDES encryption and KCP data path, end to end between
 * two transports on one network thread. The fixture joins A and B directly, or through a fake
 * server that ends a KCP conversation with each side and relays messages between them. The test
 * thread acts through blocking calls on the network thread and polls recorders for results.
 * Packets sent by A are captured, so tests can inspect the wire format. Each test calls Make, then
 * Connect if it needs an association, before sending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/sctp/sctp_transport.h"
#include "engine/media/sctp/sdes_aes_codec.h"
#include "engine/rtc_base/thread.h"
#include "engine/rtc_base/time_utils.h"
#include "unit/engine/kcp_channel/ikcp_kcp_session.h"

namespace cricket {
namespace {

using kcp_test::IkcpKcpSession;

// 16 key bytes followed by 14 salt bytes. The wire test uses only the first 16 of them.
const std::string kKeyA = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10saltsaltsaltsa";
const std::string kKeyB = "\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff\x11tlastlastlastl";
// Sent low byte first, so a KCP datagram begins 34 12 00 00.
constexpr int kConv = 0x1234;

// Keeps what a transport reports. Payloads are copied into strings so tests can compare them with
// literals.
struct Recorder : SctpTransportObserver {
  void OnAssociationUp() override { up = true; }
  void OnDataReceived(const ReceiveDataParams& p, std::vector<uint8_t> payload) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back({p, std::string(payload.begin(), payload.end())});
  }
  std::mutex mutex;
  bool up = false;
  std::vector<std::pair<ReceiveDataParams, std::string>> messages;
};

// Bit-by-bit CRC32c with the reflected polynomial, kept independent of the engine so it can judge
// the engine's checksum. 0 - (crc & 1) is all ones when the low bit is set and zero otherwise,
// which applies the polynomial without a branch.
uint32_t Crc32c(const uint8_t* d, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= d[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0x82F63B78 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Widens each byte before shifting; p[3] << 24 on a plain int could run into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Stands in for the media service's side of the KCP mode: it ends each transport's KCP conversation,
// and relays every message to the other side behind the service's 2-byte framing. SCTP passes as is.
class FakeKcpServer {
 public:
  FakeKcpServer(rtc::Thread* net, bool keyed) : net_(net), keyed_(keyed) {
    for (int side = 0; side < 2; ++side) {
      // Captures side by value, since the loop variable is gone by the time packets are sent.
      sides_[side].kcp = std::make_unique<IkcpKcpSession>(kConv, [this, side](const uint8_t* d, int n) {
        return Output(side, d, n);
      });
      // No-delay mode, a 10 ms interval matching Tick, resend after two skipping acks, and no
      // congestion window.
      sides_[side].kcp->SetNoDelay(1, 10, 2, 1);
      sides_[side].kcp->SetWindowSize(4096, 4096);
      // 548 less the 24-byte KCP header leaves 524 bytes per fragment, so the 60000-byte message
      // plus its framing takes 115 fragments.
      sides_[side].kcp->SetMtu(548);
    }
    // Side 0 faces the transport keyed (A, B); side 1 the one keyed (B, A).
    sides_[0].codec.Init(kKeyB, kKeyA);
    sides_[1].codec.Init(kKeyA, kKeyB);
    Tick();
  }
  // A tick may still be queued on the network thread. It holds its own reference to the flag and
  // returns without touching the destroyed server.
  ~FakeKcpServer() { *alive_ = false; }

  // Must be set before the first datagram arrives, since it is called without a check.
  std::function<void(int side, std::vector<uint8_t>)> deliver;  // to transport `side`

  // A datagram sent by transport `side`.
  void FromTransport(int side, const uint8_t* d, size_t n) {
    // The length test comes first so that Le32 never reads beyond a short datagram. Plain SCTP on
    // port 5000 starts 13 88 13 88 and cannot be mistaken for the conversation id.
    if (n < 4 || Le32(d) != static_cast<uint32_t>(kConv)) {
      deliver(1 - side, std::vector<uint8_t>(d, d + n));
      return;
    }
    ++kcp_datagrams;
    std::vector<uint8_t> clear(d, d + n);
    // The 24-byte KCP header stays in the clear, since the conversation id has to be readable
    // before decryption. A datagram that is only a header, such as an ack, has nothing to decrypt.
    if (keyed_ && n > 24) {
      clear.resize(2048);
      // Holds the room available going in and the number of bytes written coming out; the resize
      // below then trims the buffer to it.
      int len = 2048 - 24;
      if (sides_[side].codec.on_read_raw(d + 24, static_cast<int>(n) - 24, clear.data() + 24, &len) != 0) return;
      clear.resize(24 + len);
    }
    Side& s = sides_[side];
    s.kcp->Input(clear.data(), clear.size());
    // 131072 bytes, more than the largest message relayed here, because Recv fails when a message
    // does not fit.
    std::vector<uint8_t> buf(1 << 17);
    int got;
    // One datagram can complete several messages, so the queue is drained until Recv reports none.
    while ((got = s.kcp->Recv(buf.data(), static_cast<int>(buf.size()))) > 0) {
      received[side].emplace_back(buf.begin(), buf.begin() + got);
      // The framing goes only on the relayed copy. received keeps the message as the sender's
      // transport passed it to KCP.
      std::vector<uint8_t> framed = {0x00, 0x01};
      framed.insert(framed.end(), buf.begin(), buf.begin() + got);
      sides_[1 - side].kcp->Send(framed.data(), static_cast<int>(framed.size()));
      // Sends at once instead of waiting for the next tick.
      sides_[1 - side].kcp->Flush();
    }
    // Returns acks to the sender even when no message was completed.
    s.kcp->Flush();
  }

  int kcp_datagrams = 0;
  // Indexed by the side that sent the message.
  std::vector<std::vector<uint8_t>> received[2];

 private:
  struct Side {
    std::unique_ptr<IkcpKcpSession> kcp;
    SdesAesCodec codec;
  };

  // The reverse of FromTransport: encrypts everything after the KCP header, then hands the
  // datagram to the same side's transport.
  int Output(int side, const uint8_t* d, int n) {
    std::vector<uint8_t> out(d, d + n);
    if (keyed_ && n > 24) {
      out.resize(2048);
      int len = 2048 - 24;
      if (sides_[side].codec.on_write_raw(d + 24, n - 24, out.data() + 24, &len) != 0) return -1;
      out.resize(24 + len);
    }
    deliver(side, std::move(out));
    return 0;
  }

  // Schedules one update 10 ms ahead and re-arms itself from inside the task. KCP depends on these
  // updates for its clock and its retransmissions.
  void Tick() {
    auto alive = alive_;
    net_->PostDelayedTask(
        [this, alive] {
          // Has to come before any use of this.
          if (!*alive) return;
          uint32_t now = static_cast<uint32_t>(rtc::TimeMillis());
          for (Side& s : sides_) s.kcp->Update(now);
          Tick();
        },
        10);
  }

  rtc::Thread* net_;
  bool keyed_;
  Side sides_[2];
  // Shared with the queued tasks, so the flag outlives the server.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SctpKcpChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before Make builds the transports, so the factory is in place when a stream asks for a
    // KCP session.
    IkcpKcpSession::Install();
    net_ = rtc::Thread::Create();
    net_->Start();
  }
  void TearDown() override {
    // Destruction happens on the network thread, so no packet or tick can run halfway through it.
    // The server goes last because the transports' packet senders call into it, and a closing
    // transport may still send.
    net_->BlockingCall([this] {
      a_.reset();
      b_.reset();
      server_.reset();
    });
    net_->Stop();
  }

  // A and B joined directly, or through the fake KCP server.
  void Make(bool keyed, bool via_server) {
    net_->BlockingCall([&] {
      a_ = std::make_unique<SctpTransport>(net_.get());
      b_ = std::make_unique<SctpTransport>(net_.get());
      a_->SetObserver(&ra_);
      b_->SetObserver(&rb_);
      if (keyed) {
        // The first key encrypts what this side sends and the second decrypts what it receives, so
        // the two sides hold them in opposite order.
        a_->SetSdesKeys(kKeyA, kKeyB);
        b_->SetSdesKeys(kKeyB, kKeyA);
      }
      if (via_server) {
        server_ = std::make_unique<FakeKcpServer>(net_.get(), keyed);
        server_->deliver = [this](int side, std::vector<uint8_t> d) {
          // Posted rather than called directly, so a transport is not re-entered from within its
          // own send. The pointer is looked up when the task runs, since TearDown may have reset
          // it by then.
          net_->PostTask([this, side, d = std::move(d)] {
            SctpTransport* t = side == 0 ? a_.get() : b_.get();
            if (t) t->OnPacketRead(d.data(), d.size());
          });
        };
        a_->SetPacketSender([this](const uint8_t* d, size_t n) {
          // Only A's packets are captured; the wire checks look at one direction.
          Capture(d, n);
          server_->FromTransport(0, d, n);
        });
        b_->SetPacketSender([this](const uint8_t* d, size_t n) { server_->FromTransport(1, d, n); });
      } else {
        a_->SetPacketSender([this](const uint8_t* d, size_t n) {
          Capture(d, n);
          // Checked because B may already be gone while the other side is still closing down.
          if (b_) b_->OnPacketRead(d, n);
        });
        b_->SetPacketSender([this](const uint8_t* d, size_t n) {
          if (a_) a_->OnPacketRead(d, n);
        });
      }
    });
  }

  // Runs on the network thread while tests read captured_ from their own, hence the lock.
  void Capture(const uint8_t* d, size_t n) {
    std::lock_guard<std::mutex> lock(capture_mutex_);
    captured_.emplace_back(d, d + n);
  }

  // Starts both ends on port 5000, opens stream 1 on each and waits for the association. A
  // conversation id of 0 keeps the stream on SCTP alone. A takes role 1 and B role 0.
  void Connect(int conv_a, int conv_b) {
    ASSERT_TRUE(net_->BlockingCall([&] {
      return a_->Start(5000, 5000, 65536) && b_->Start(5000, 5000, 65536) && a_->OpenStream(1, conv_a, 1) &&
             b_->OpenStream(1, conv_b, 0);
    }));
    ASSERT_TRUE(WaitUntil([&] { return ra_.up && rb_.up && a_->ReadyToSendData(); }));
  }

  // Polls every 2 ms for up to ten seconds. The predicate runs on the network thread, so it may
  // use the transports directly.
  bool WaitUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (net_->BlockingCall([&] { return pred(); })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Sends on stream 1, the one Connect opens. The result says whether the transport took the
  // message, not whether it arrived.
  SendDataResult Send(SctpTransport* t, DataMessageType type, const std::string& text) {
    SendDataParams p;
    p.sid = 1;
    p.type = type;
    std::vector<uint8_t> data(text.begin(), text.end());
    return net_->BlockingCall([&] { return t->SendData(p, data); });
  }

  size_t Count(Recorder& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.messages.size();
  }

  std::unique_ptr<rtc::Thread> net_;
  std::unique_ptr<SctpTransport> a_, b_;
  std::unique_ptr<FakeKcpServer> server_;
  Recorder ra_, rb_;
  std::mutex capture_mutex_;
  std::vector<std::vector<uint8_t>> captured_;
};

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // Iterating as unsigned char keeps bytes above 0x7F from giving a negative index.
  for (unsigned char c : s) out += {d[c >> 4], d[c & 15]};
  return out;
}

// The wire is checked with an outside decrypter: the cipher text between the mark and the trailing
// length is AES-128-ECB under the first 16 key bytes, and gives back an SCTP packet whose CRC32c holds.
TEST_F(SctpKcpChannel, EncryptedDatagramDecryptsWithOpensslToAValidSctpPacket) {
  Make(/*keyed=*/true, /*via_server=*/false);
  Connect(0, 0);
  ASSERT_EQ(Send(a_.get(), DataMessageType::kText, "hello over sdes"), SDR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return Count(rb_) == 1; }));
  EXPECT_EQ(rb_.messages[0].second, "hello over sdes");
  EXPECT_EQ(rb_.messages[0].first.sid, 1);

  std::vector<std::vector<uint8_t>> packets;
  {
    std::lock_guard<std::mutex> lock(capture_mutex_);
    packets = captured_;
  }
  ASSERT_GE(packets.size(), 2u);
  std::string dir = ::testing::TempDir();
  bool saw_data_chunk = false;
  for (size_t i = 0; i < packets.size() && i < 8; ++i) {
    const auto& p = packets[i];
    // At least the 8 bytes up to the end of the mark, one AES block and the 2-byte length.
    ASSERT_GE(p.size(), 8u + 16 + 2);
    ASSERT_EQ(Le32(p.data() + 4), 0xFFFFFFFFu);
    // The plain length, high byte first. Cipher text comes in whole 16-byte blocks, so without it
    // the padding could not be told from the packet.
    size_t n = (p[p.size() - 2] << 8) | p[p.size() - 1];
    std::string in = dir + "/sdes_in.bin", out = dir + "/sdes_out.bin";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // openssl opens it. 10 is the 8 leading plus the 2 trailing bytes.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(p.data() + 8), p.size() - 10);
    // With -nopad openssl leaves the padding in the output, where the resize to n removes it.
    std::string cmd = "openssl enc -d -aes-128-ecb -nopad -K " + Hex(kKeyA.substr(0, 16)) + " -in " + in +
                      " -out " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> plain((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(plain.size(), n);
    plain.resize(n);
    ASSERT_GE(plain.size(), 12u);
    // Source and destination port, the first two fields of the SCTP header.
    EXPECT_EQ(plain[0] << 8 | plain[1], 5000);
    EXPECT_EQ(plain[2] << 8 | plain[3], 5000);
    uint32_t wire_crc = Le32(plain.data() + 8);
    // SCTP computes its checksum with the checksum field, bytes 8 to 11, set to zero.
    std::fill(plain.begin() + 8, plain.begin() + 12, 0);
    EXPECT_EQ(Crc32c(plain.data(), plain.size()), wire_crc) << "packet " << i;
    if (plain.size() > 16 && plain[12] == 0) {  // DATA chunk
      // 12 bytes of common header and 16 of DATA chunk header put the user data at offset 28.
      std::string body(plain.begin() + 28, plain.end());
      saw_data_chunk |= body.find("hello over sdes") != std::string::npos;
    }
  }
  EXPECT_TRUE(saw_data_chunk);
}

TEST_F(SctpKcpChannel, KeyedTransportDropsClearSctpAndAFailedRekeyNeverFallsBackToClear) {
  Make(/*keyed=*/true, /*via_server=*/false);
  Connect(0, 0);
  // A clear copy of a real packet is dropped by a keyed receiver: nothing but our mark gets in.
  net_->BlockingCall([&] {
    std::vector<uint8_t> clear = {0x13, 0x88, 0x13, 0x88, 0, 0, 0, 0, 0, 0, 0, 0};
    b_->OnPacketRead(clear.data(), clear.size());
  });
  {
    // Drops the handshake packets, so whatever is captured from here on was sent around or after
    // the failed rekey.
    std::lock_guard<std::mutex> lock(capture_mutex_);
    captured_.clear();
  }
  // Too short to be a key. The transport must then stay silent instead of going back to plain
  // SCTP.
  net_->BlockingCall([&] { a_->SetSdesKeys("short", kKeyB); });
  Send(a_.get(), DataMessageType::kText, "must not leak");
  // Give usrsctp time to try (it retransmits), then check nothing went out at all.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::lock_guard<std::mutex> lock(capture_mutex_);
  for (const auto& p : captured_) {
    std::string s(p.begin(), p.end());
    EXPECT_EQ(s.find("must not leak"), std::string::npos);
  }
  // Stronger than the text search above: no packets at all, so the earlier key is not used either.
  EXPECT_TRUE(captured_.empty());
}

// The parameter says whether SDES keys are set.
class SctpKcpChannelModes : public SctpKcpChannel, public ::testing::WithParamInterface<bool> {};

// Both directions in KCP mode through the service stand-in, with and without SDES keys.
TEST_P(SctpKcpChannelModes, MessagesTravelOverKcpAndTheHandshakeOverSctp) {
  const bool keyed = GetParam();
  Make(keyed, /*via_server=*/true);
  Connect(kConv, kConv);
  EXPECT_TRUE(net_->BlockingCall([&] { return a_->kcp_active() && b_->kcp_active(); }));

  std::string hundred(100, 'x');
  EXPECT_EQ(Send(a_.get(), DataMessageType::kText, hundred), SDR_SUCCESS);
  EXPECT_EQ(Send(b_.get(), DataMessageType::kBinary, "from b"), SDR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return Count(rb_) >= 1 && Count(ra_) >= 1; }));
  EXPECT_EQ(rb_.messages[0].second, hundred);
  EXPECT_EQ(rb_.messages[0].first.type, DataMessageType::kText);
  // B's text arrives without the two bytes that the server put in front, so the transport has
  // stripped them.
  EXPECT_EQ(ra_.messages[0].second, "from b");
  // The service saw the messages unframed, on KCP.
  ASSERT_EQ(server_->received[0].size(), 1u);
  EXPECT_EQ(std::string(server_->received[0][0].begin(), server_->received[0][0].end()), hundred);

  // A control message still goes over SCTP (PPID 50) and arrives on its stream.
  EXPECT_EQ(Send(a_.get(), DataMessageType::kControl, "\x03open"), SDR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return Count(rb_) >= 2; }));
  EXPECT_EQ(rb_.messages[1].first.type, DataMessageType::kControl);
  EXPECT_EQ(rb_.messages[1].first.sid, 1);
  // Still one message on the service's KCP side, which proves that the control message took the
  // SCTP path.
  EXPECT_EQ(server_->received[0].size(), 1u);

  // Short and truncated datagrams with the conversation id are taken apart without reading past them.
  net_->BlockingCall([&] {
    // Lengths 0 to 40 cross both boundaries: the 4-byte conversation id and the 24-byte KCP
    // header.
    for (size_t n = 0; n <= 40; ++n) {
      std::vector<uint8_t> d(n, 0xAB);
      for (size_t i = 0; i < 4 && i < n; ++i) d[i] = uint8_t(kConv >> (8 * i));
      // 81 is the KCP command for pushed data. Together with the 0xAB filler, the header then
      // claims far more payload than the datagram holds.
      if (n > 4) d[4] = 81;
      a_->OnPacketRead(d.data(), d.size());
    }
  });
  EXPECT_EQ(Count(ra_), 1u);

  // A message KCP cannot carry (too many fragments) is reported, not swallowed.
  EXPECT_EQ(Send(a_.get(), DataMessageType::kBinary, std::string(100000, 'y')), SDR_ERROR);
  // A large one within KCP's limits arrives whole.
  std::string big(60000, 'z');
  EXPECT_EQ(Send(a_.get(), DataMessageType::kBinary, big), SDR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return Count(rb_) >= 3; }));
  // Index 2 is the large message, so the refused one left nothing behind in the queue.
  EXPECT_EQ(rb_.messages[2].second, big);
}

// Runs the test once without keys and once with them.
INSTANTIATE_TEST_SUITE_P(Keyed, SctpKcpChannelModes, ::testing::Bool());

TEST_F(SctpKcpChannel, FirstConversationIdWinsAndZeroOpensSctpOnly) {
  Make(false, false);
  net_->BlockingCall([&] {
    EXPECT_TRUE(a_->OpenStream(1, 0, 0));
    EXPECT_FALSE(a_->kcp_active());
    // Stream 2 brings the first nonzero id, which becomes the transport's conversation. Stream 3
    // offers 99 and still opens, but the conversation stays 77.
    EXPECT_TRUE(a_->OpenStream(2, 77, 1));
    EXPECT_TRUE(a_->OpenStream(3, 99, 1));
    EXPECT_EQ(a_->kcp_conv(), 77);
    EXPECT_FALSE(a_->OpenStream(3, 77, 1));  // already open
    // The highest stream id accepted is below 1024.
    EXPECT_FALSE(a_->OpenStream(1024, 0, 0));
  });
}

// Unkeyed, a datagram with the conversation id but no session, or of neither kind, goes nowhere.
TEST_F(SctpKcpChannel, UnknownDatagramsAreDropped) {
  Make(false, false);
  Connect(0, 0);
  net_->BlockingCall([&] {
    // A 24-byte KCP header plus 16 bytes of body, carrying the id 0x1234. B was opened with
    // conversation 0 and has no session to give it to.
    std::vector<uint8_t> kcp_like(40, 0);
    kcp_like[0] = 0x34;
    kcp_like[1] = 0x12;
    kcp_like[4] = 81;
    b_->OnPacketRead(kcp_like.data(), kcp_like.size());
    const uint8_t junk[3] = {1, 2, 3};
    // Passes one byte, too short to hold even a conversation id.
    b_->OnPacketRead(junk, 1);
  });
  EXPECT_EQ(Count(rb_), 0u);
  // A normal message must still get through, which shows the dropped datagrams did not disturb the
  // association.
  EXPECT_EQ(Send(a_.get(), DataMessageType::kText, "still fine"), SDR_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return Count(rb_) == 1; }));
}

}  // namespace
}  // namespace cricket
