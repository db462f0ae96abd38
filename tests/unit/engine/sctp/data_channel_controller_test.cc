/*
 * Runs two complete data channel stacks against each other in one process, with DTLS handshakes
 * and SCTP associations between them. A message goes from the channel through the SCTP transport
 * into the DTLS adapter, whose datagrams are posted on the network thread to the other peer's
 * adapter and climb the same layers there. Peers and channels are created, used and destroyed on
 * that thread through Invoke, while the test body waits with WaitUntil for results to show up in
 * the recorders. The fixture has both transports ready before a test body starts.
 */
#include "engine/pc/data_channel_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/media/sctp/sctp_transport.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "unit/engine/sctp/sctp_test_thread.h"

namespace webrtc {
namespace {

using cricket::sctp_test::TestNetworkThread;

// Keeps a channel alive and logs what it reports. The channel is handed the recorder's own
// address, so a recorder must stay where it is; the vectors hold them by unique_ptr so that growth
// does not move them.
struct ChannelRecorder : DataChannelObserver {
  explicit ChannelRecorder(std::shared_ptr<SctpDataChannel> c) : channel(std::move(c)) {
    // The parameter has been moved from by now, so the member is used.
    channel->RegisterObserver(this);
  }
  ~ChannelRecorder() override { channel->UnregisterObserver(); }
  void OnStateChange() override { states.push_back(channel->state()); }
  void OnMessage(const DataBuffer& b) override { messages.push_back(b); }
  std::shared_ptr<SctpDataChannel> channel;
  std::vector<DataState> states;
  std::vector<DataBuffer> messages;
};

// One end: DTLS adapter, SCTP transport over it, data channels over that.
struct Peer {
  // Member order matters here. The adapter is declared before the SCTP transport that sends
  // through it, and the transport before the controller that points to it. Destruction runs in
  // reverse: recorders unregister first and the adapter goes last.
  Peer(TestNetworkThread& net, rtc::SSLRole role)
      : role(role), identity(rtc::SSLIdentity::Create("dc")), sctp(net.Poster()), controller(&sctp) {
    dtls->SetIdentity(identity->Clone());
    dtls->SetRole(role);
    controller.SetSslRole(role);
    sctp.SetPacketSender([this](const uint8_t* d, size_t n) { dtls->SendData(d, n); });
    dtls->SetDataCallback([this](const uint8_t* d, size_t n) { sctp.OnPacketRead(d, n); });
    dtls->SetStateCallback([this](rtc::SSLState s) {
      // SCTP packets travel as DTLS data, so the association starts only once the handshake is
      // done. The last argument is the message size limit that the large message test probes.
      if (s == rtc::SSLState::kConnected) sctp.Start(5000, 5000, 262144);
    });
    controller.SetOnDataChannel([this](std::shared_ptr<SctpDataChannel> c) {
      remote_channels.push_back(std::make_unique<ChannelRecorder>(std::move(c)));
    });
  }
  rtc::SSLRole role;
  std::unique_ptr<rtc::SSLIdentity> identity;
  std::unique_ptr<rtc::SSLStreamAdapter> dtls = rtc::SSLStreamAdapter::Create();
  cricket::SctpTransport sctp;
  DataChannelController controller;
  std::vector<std::unique_ptr<ChannelRecorder>> remote_channels;
};

class DataChannelControllerOverDtls : public ::testing::Test {
 protected:
  void SetUp() override {
    net_.Invoke([this] {
      client_ = std::make_unique<Peer>(net_, rtc::SSL_CLIENT);
      server_ = std::make_unique<Peer>(net_, rtc::SSL_SERVER);
      Wire(*client_, *server_);
      Wire(*server_, *client_);
      // Each side gets the digest of the other's certificate before either handshake starts, since
      // that is what the peer's certificate is checked against.
      auto fc = *rtc::SSLFingerprint::Create("sha-256", client_->identity->certificate());
      auto fs = *rtc::SSLFingerprint::Create("sha-256", server_->identity->certificate());
      server_->dtls->SetPeerCertificateDigest(fc.algorithm, fc.digest.data(), fc.digest.size());
      client_->dtls->SetPeerCertificateDigest(fs.algorithm, fs.digest.data(), fs.digest.size());
      server_->dtls->StartSSL();
      client_->dtls->StartSSL();
    });
    // A fatal failure here keeps the test body from running, but TearDown still does its cleanup.
    ASSERT_TRUE(net_.WaitUntil([&] {
      return client_->sctp.ReadyToSendData() && server_->sctp.ReadyToSendData();
    }));
  }
  void TearDown() override {
    net_.Invoke([this] {
      // Recorders go first because they unregister from channels that belong to the peers' stacks.
      recorders_.clear();
      client_.reset();
      server_.reset();
    });
  }
  // Connects one direction only, so SetUp calls it once each way.
  void Wire(Peer& from, Peer& to) {
    // Posted, so that one end never re-enters the other from inside a send.
    from.dtls->SetSendCallback([this, &to](const uint8_t* d, size_t n) {
      // The closure runs after this callback has returned, so it needs its own copy of the bytes.
      std::vector<uint8_t> datagram(d, d + n);
      net_.Post([this, &to, datagram = std::move(datagram)] {
        // A datagram may still be queued when TearDown resets the peers. Both run on the network
        // thread, so the check cannot be overtaken by the reset, and the reference is used only
        // while its peer exists.
        if (client_ && server_) to.dtls->OnPacketReceived(datagram.data(), datagram.size());
      });
    });
  }
  // Returns nullptr when the controller refuses the configuration. Otherwise the recorder belongs
  // to recorders_ and the pointer stays valid until TearDown. Channel and recorder are made in one
  // Invoke, so no other task on that thread can deliver an event in between.
  ChannelRecorder* Create(Peer& peer, const std::string& label, const DataChannelInit& init = {}) {
    return net_.Invoke([&]() -> ChannelRecorder* {
      auto channel = peer.controller.CreateDataChannel(label, init);
      if (!channel) return nullptr;
      recorders_.push_back(std::make_unique<ChannelRecorder>(std::move(channel)));
      return recorders_.back().get();
    });
  }
  bool Send(ChannelRecorder* r, const DataBuffer& b) {
    return net_.Invoke([&] { return r->channel->Send(b); });
  }

  // Declared first and so destroyed last, after everything that runs on it.
  TestNetworkThread net_;
  std::unique_ptr<Peer> client_, server_;
  std::vector<std::unique_ptr<ChannelRecorder>> recorders_;
};

TEST_F(DataChannelControllerOverDtls, OpensThroughDcepAndCarriesTextAndBinaryBothWays) {
  ChannelRecorder* local = Create(*client_, "chat", DataChannelInit{.protocol = "proto-x"});
  ASSERT_TRUE(local);
  ASSERT_TRUE(net_.WaitUntil([&] { return server_->remote_channels.size() == 1; }));
  ChannelRecorder* remote = server_->remote_channels[0].get();
  ASSERT_TRUE(net_.WaitUntil([&] {
    return local->channel->state() == DataState::kOpen && remote->channel->state() == DataState::kOpen;
  }));
  EXPECT_EQ(local->channel->id() % 2, 0);  // DTLS client: even ids
  EXPECT_EQ(remote->channel->id(), local->channel->id());
  EXPECT_EQ(remote->channel->label(), "chat");
  EXPECT_EQ(remote->channel->protocol(), "proto-x");
  EXPECT_TRUE(remote->channel->ordered());

  ASSERT_TRUE(Send(local, DataBuffer("hi server")));
  ASSERT_TRUE(Send(local, DataBuffer({0, 1, 2, 255}, true)));
  ASSERT_TRUE(Send(remote, DataBuffer("hi client")));
  // SCTP cannot carry a message of zero bytes, so an empty one needs special marking on the wire
  // and must still arrive as empty and binary.
  ASSERT_TRUE(Send(remote, DataBuffer(std::vector<uint8_t>{}, true)));
  ASSERT_TRUE(net_.WaitUntil([&] { return remote->messages.size() == 2 && local->messages.size() == 2; }));
  EXPECT_EQ(remote->messages[0].data, DataBuffer("hi server").data);
  EXPECT_FALSE(remote->messages[0].binary);
  EXPECT_EQ(remote->messages[1].data, (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_TRUE(remote->messages[1].binary);
  EXPECT_EQ(local->messages[0].data, DataBuffer("hi client").data);
  EXPECT_TRUE(local->messages[1].binary);
  EXPECT_TRUE(local->messages[1].data.empty());

  // The server opens one too, with an odd id.
  ChannelRecorder* from_server = Create(*server_, "back");
  ASSERT_TRUE(net_.WaitUntil([&] { return client_->remote_channels.size() == 1; }));
  EXPECT_EQ(from_server->channel->id() % 2, 1);
  ASSERT_TRUE(net_.WaitUntil([&] { return client_->remote_channels[0]->channel->state() == DataState::kOpen; }));
  ASSERT_TRUE(Send(client_->remote_channels[0].get(), DataBuffer("to server")));
  ASSERT_TRUE(net_.WaitUntil([&] { return from_server->messages.size() == 1; }));
}

TEST_F(DataChannelControllerOverDtls, LargeMessagesAndTheMessageSizeLimit) {
  ChannelRecorder* local = Create(*client_, "bulk");
  ASSERT_TRUE(net_.WaitUntil([&] { return !server_->remote_channels.empty() && local->channel->state() == DataState::kOpen; }));
  std::vector<uint8_t> big(262144);
  // Mixing in the higher byte makes neighbouring 256-byte blocks differ: index 0 gives 0 and index
  // 256 gives 1. Swapped or repeated pieces would therefore show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i ^ (i >> 8));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(local, DataBuffer(big, true)));
  // One byte over the limit is refused at once, and the wait below still expects just the three
  // accepted messages.
  EXPECT_FALSE(Send(local, DataBuffer(std::vector<uint8_t>(262145), true)));
  ChannelRecorder* remote = server_->remote_channels[0].get();
  ASSERT_TRUE(net_.WaitUntil([&] { return remote->messages.size() == 3; }, std::chrono::seconds(20)));
  for (auto& m : remote->messages) EXPECT_EQ(m.data, big);
  EXPECT_EQ(net_.Invoke([&] { return local->channel->buffered_amount(); }), 0u);
}

TEST_F(DataChannelControllerOverDtls, UnorderedPartialReliableConfigurationReachesThePeer) {
  struct Case {
    DataChannelInit init;
  };
  const Case cases[] = {{{.ordered = false, .maxRetransmits = 0}},
                        {{.ordered = false, .maxRetransmitTime = 150}},
                        {{.ordered = true, .maxRetransmits = 3}}};
  // Counts the channels opened so far. The server's list is not cleared between cases, so its last
  // entry is the newest channel once the size reaches this number.
  size_t n = 0;
  for (const Case& c : cases) {
    ChannelRecorder* local = Create(*client_, "pr" + std::to_string(n), c.init);
    ASSERT_TRUE(local);
    ++n;
    ASSERT_TRUE(net_.WaitUntil([&] { return server_->remote_channels.size() == n; }));
    auto& remote = *server_->remote_channels.back()->channel;
    EXPECT_EQ(remote.ordered(), c.init.ordered);
    // Both limits are compared in each case, so the one left unset has to arrive unset as well,
    // and a limit of 0 has to arrive as 0.
    EXPECT_EQ(remote.maxRetransmits(), c.init.maxRetransmits);
    EXPECT_EQ(remote.maxPacketLifeTime(), c.init.maxRetransmitTime);
    ASSERT_TRUE(net_.WaitUntil([&] { return local->channel->state() == DataState::kOpen; }));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Send(local, DataBuffer(std::to_string(i))));
    // The link between the peers drops nothing while both exist, so all ten arrive even with no
    // retransmissions allowed.
    ASSERT_TRUE(net_.WaitUntil([&] { return server_->remote_channels.back()->messages.size() == 10; }));
  }
  // Both limits at once is not a valid configuration.
  EXPECT_FALSE(Create(*client_, "bad", {.maxRetransmitTime = 1, .maxRetransmits = 1}));
}

TEST_F(DataChannelControllerOverDtls, NegotiatedChannelsSkipDcep) {
  // Both ends name the same id, and the even and odd split between client and server does not
  // apply: the client accepts 7.
  DataChannelInit init{.negotiated = true, .id = 7};
  ChannelRecorder* a = Create(*client_, "pre", init);
  ChannelRecorder* b = Create(*server_, "pre", init);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(Create(*client_, "dup", init));  // id in use
  EXPECT_FALSE(Create(*client_, "noid", {.negotiated = true}));
  // No opening handshake takes place, so the channel is open as soon as it is created on a ready
  // transport.
  EXPECT_EQ(net_.Invoke([&] { return a->channel->state(); }), DataState::kOpen);
  ASSERT_TRUE(Send(a, DataBuffer("x")));
  ASSERT_TRUE(Send(b, DataBuffer("y")));
  ASSERT_TRUE(net_.WaitUntil([&] { return a->messages.size() == 1 && b->messages.size() == 1; }));
  // The announcement callback is for channels opened by the peer in-band, so it must not have
  // fired for these.
  EXPECT_TRUE(server_->remote_channels.empty());
}

TEST_F(DataChannelControllerOverDtls, CloseFromEitherSideClosesBoth) {
  for (bool close_locally : {true, false}) {
    ChannelRecorder* local = Create(*client_, "bye");
    ASSERT_TRUE(net_.WaitUntil([&] {
      return !server_->remote_channels.empty() && server_->remote_channels.back()->channel->state() == DataState::kOpen;
    }));
    ChannelRecorder* remote = server_->remote_channels.back().get();
    // Read before closing, to compare with the id of the channel created afterwards.
    int id = net_.Invoke([&] { return local->channel->id(); });
    net_.Invoke([&] { (close_locally ? local : remote)->channel->Close(); });
    ASSERT_TRUE(net_.WaitUntil([&] {
      return local->channel->state() == DataState::kClosed && remote->channel->state() == DataState::kClosed;
    })) << close_locally;
    // The recorder still owns the closed channel, so calling it is valid and has to report
    // failure.
    EXPECT_FALSE(Send(local, DataBuffer("late")));
    EXPECT_EQ(local->states.back(), DataState::kClosed);
    // The freed id is handed out again.
    ChannelRecorder* again = Create(*client_, "again");
    EXPECT_EQ(net_.Invoke([&] { return again->channel->id(); }), id);
    net_.Invoke([&] { again->channel->Close(); });
    ASSERT_TRUE(net_.WaitUntil([&] { return again->channel->state() == DataState::kClosed; }));
    // Emptied so that the next round's wait sees only its own channel. This comes last because
    // remote points into the list, and on the network thread because the recorders unregister as
    // they are destroyed.
    net_.Invoke([&] { server_->remote_channels.clear(); });
  }
}

}  // namespace
}  // namespace webrtc
