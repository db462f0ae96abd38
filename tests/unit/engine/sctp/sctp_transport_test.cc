/*
 * Joins two SctpTransport objects back to back in memory and drives them through connecting,
 * sending, refusing, resetting and losing packets. The fixture wires each transport's packet
 * sender to the other's OnPacketRead and gives each a Recorder that keeps what the callbacks
 * report. Calls into the transports go through the one network thread, either as an Invoke that
 * blocks the test or as a WaitUntil predicate that is re-run there. A test calls Connect first,
 * opens the stream on both ends, then sends and compares the Recorder contents.
 */
#include "engine/media/sctp/sctp_transport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "unit/engine/sctp/sctp_test_thread.h"

namespace cricket {
namespace {

using sctp_test::TestNetworkThread;

struct Recorder : SctpTransportObserver {
  void OnReadyToSend() override { ++ready; }
  void OnAssociationUp() override { up = true; }
  void OnDataReceived(const ReceiveDataParams& p, std::vector<uint8_t> payload) override {
    messages.push_back({p, std::move(payload)});
  }
  void OnClosingProcedureStartedRemotely(int sid) override { remote_closing.push_back(sid); }
  void OnClosingProcedureComplete(int sid) override { closed.push_back(sid); }
  void OnClosedAbruptly() override { aborted = true; }

  int ready = 0;
  bool up = false;
  bool aborted = false;
  std::vector<std::pair<ReceiveDataParams, std::vector<uint8_t>>> messages;
  std::vector<int> remote_closing;
  std::vector<int> closed;
};

// Two transports joined directly (no DTLS) on one network thread.
class SctpTransportPair : public ::testing::Test {
 protected:
  // Runs before each test and leaves both transports wired but not started, so a test can still
  // check calls made before Start. A packet goes straight from one transport's sender into the
  // other's OnPacketRead, with no queue in between. Only the direction from a_ to b_ passes
  // through drop_, so loss can be simulated one way.
  void SetUp() override {
    net_.Invoke([this] {
      a_ = std::make_unique<SctpTransport>(net_.Poster());
      b_ = std::make_unique<SctpTransport>(net_.Poster());
      a_->SetObserver(&ra_);
      b_->SetObserver(&rb_);
      a_->SetPacketSender([this](const uint8_t* d, size_t n) {
        // An empty drop_ lets each packet through; a set one loses the packets for which it
        // returns true.
        if (!drop_ || !drop_(d, n)) b_->OnPacketRead(d, n);
      });
      b_->SetPacketSender([this](const uint8_t* d, size_t n) { a_->OnPacketRead(d, n); });
    });
  }
  // The transports are destroyed on the thread that made and used them, while net_ is still
  // running. Leaving this to the member destructors would move it to the test's own thread.
  void TearDown() override {
    net_.Invoke([this] {
      a_.reset();
      b_.reset();
    });
  }

  // Starts both ends with the same ports and size limit, then waits until both observers saw the
  // association come up and a_ can send. b_ is not started if a_ refuses. A failed ASSERT here
  // leaves only this helper, so the test body would carry on after it.
  void Connect(int max_message_size = SctpTransportInternal::kSctpSendBufferSize) {
    ASSERT_TRUE(net_.Invoke([&] {
      return a_->Start(5000, 5000, max_message_size) && b_->Start(5000, 5000, max_message_size);
    }));
    ASSERT_TRUE(net_.WaitUntil([&] { return ra_.up && rb_.up && a_->ReadyToSendData(); }));
  }

  // Blocks until the network thread has made the call, which is why p and data can be captured by
  // reference. It must not be used inside a WaitUntil predicate: that already runs on the network
  // thread, and the nested Invoke would wait for itself. Such predicates call SendData directly.
  SendDataResult Send(SctpTransport& t, const SendDataParams& p, const std::vector<uint8_t>& data) {
    return net_.Invoke([&] { return t.SendData(p, data); });
  }

  TestNetworkThread net_;
  std::unique_ptr<SctpTransport> a_, b_;
  Recorder ra_, rb_;
  std::function<bool(const uint8_t*, size_t)> drop_;
};

TEST_F(SctpTransportPair, CarriesEachMessageTypeBothWays) {
  Connect();
  EXPECT_EQ(net_.Invoke([&] { return a_->max_outbound_streams(); }), SctpTransportInternal::kMaxSctpStreams);
  ASSERT_TRUE(net_.Invoke([&] { return a_->OpenStream(1) && b_->OpenStream(1); }));
  struct Case {
    DataMessageType type;
    std::string text;
  };
  // The binary case needs the explicit length 3, as its text starts with a zero byte and would
  // otherwise be read as empty. The two empty cases must still arrive as messages of their own,
  // with their type intact.
  const Case cases[] = {{DataMessageType::kText, "hello"},
                        {DataMessageType::kBinary, std::string("\x00\x01\xff", 3)},
                        {DataMessageType::kText, ""},
                        {DataMessageType::kBinary, ""},
                        {DataMessageType::kControl, "\x02"}};
  for (const Case& c : cases) {
    SendDataParams p;
    p.sid = 1;
    p.type = c.type;
    std::vector<uint8_t> data(c.text.begin(), c.text.end());
    ASSERT_EQ(Send(*a_, p, data), SDR_SUCCESS);
    ASSERT_EQ(Send(*b_, p, data), SDR_SUCCESS);
  }
  // Five cases sent from each side make five messages per Recorder. They are then compared by
  // index, so the order of arrival matters as well as the content.
  ASSERT_TRUE(net_.WaitUntil([&] { return ra_.messages.size() == 5 && rb_.messages.size() == 5; }));
  for (auto* r : {&ra_, &rb_}) {
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(r->messages[i].first.sid, 1);
      EXPECT_EQ(r->messages[i].first.type, cases[i].type);
      EXPECT_EQ(std::string(r->messages[i].second.begin(), r->messages[i].second.end()), cases[i].text);
    }
  }
}

TEST_F(SctpTransportPair, LargeMessagesUpToTheLimitAndNoFurther) {
  const int kMax = SctpTransportInternal::kSctpSendBufferSize;
  Connect(kMax);
  ASSERT_TRUE(net_.Invoke([&] { return a_->OpenStream(3) && b_->OpenStream(3); }));
  SendDataParams p;
  p.sid = 3;
  p.type = DataMessageType::kBinary;
  std::vector<uint8_t> big(kMax);
  // The i / 977 term breaks the 256-byte period of i * 31, so a fragment that is lost, repeated or
  // misplaced shows up in the comparison. Byte 977, for example, is 80 where i * 31 alone would
  // give 79.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + i / 977);
  std::vector<uint8_t> second(100000, 0x5a);
  // One byte over the limit is tried while nothing is queued yet, so the refusal comes from the
  // size and not from a full buffer.
  EXPECT_EQ(Send(*a_, p, std::vector<uint8_t>(kMax + 1)), SDR_ERROR);
  ASSERT_EQ(Send(*a_, p, big), SDR_SUCCESS);
  // The second message waits for room if the first one filled the send buffer.
  ASSERT_TRUE(net_.WaitUntil([&] { return a_->SendData(p, second) == SDR_SUCCESS; }));
  ASSERT_TRUE(net_.WaitUntil([&] { return rb_.messages.size() == 2; }));
  EXPECT_EQ(rb_.messages[0].second, big);
  EXPECT_EQ(rb_.messages[1].second, second);
}

TEST_F(SctpTransportPair, RefusesBadStreamsAndSendsBeforeStart) {
  SendDataParams p;
  p.sid = 0;
  EXPECT_EQ(Send(*a_, p, {1}), SDR_ERROR);  // before Start
  // A limit of zero or one above the send buffer is refused, and the refusal must leave the
  // transport startable, because Connect starts the same object afterwards.
  EXPECT_FALSE(net_.Invoke([&] { return a_->Start(5000, 5000, 0); }));
  EXPECT_FALSE(net_.Invoke([&] { return a_->Start(5000, 5000, SctpTransportInternal::kSctpSendBufferSize + 1); }));
  Connect();
  EXPECT_FALSE(net_.Invoke([&] { return a_->Start(5000, 5000, 1000); }));  // one association only
  EXPECT_EQ(Send(*a_, p, {1}), SDR_ERROR);  // stream not open
  // Ids outside the range are refused on either side, 0 is a valid id, and opening an id that is
  // already open fails.
  EXPECT_FALSE(net_.Invoke([&] { return a_->OpenStream(1024); }));
  EXPECT_FALSE(net_.Invoke([&] { return a_->OpenStream(-1); }));
  EXPECT_TRUE(net_.Invoke([&] { return a_->OpenStream(0); }));
  EXPECT_FALSE(net_.Invoke([&] { return a_->OpenStream(0); }));
  // Garbage from the wire is dropped by the stack.
  net_.Invoke([&] {
    // The bytes 0x13 0x88 are port 5000 twice, so the packet matches the association's ports. It
    // ends one byte after the 12-byte common header, too short for a chunk, and the send that
    // follows shows the association survived it.
    std::vector<uint8_t> junk = {0x13, 0x88, 0x13, 0x88, 1, 2, 3, 4, 0, 0, 0, 0, 1};
    a_->OnPacketRead(junk.data(), junk.size());
  });
  p.sid = 0;
  EXPECT_EQ(Send(*a_, p, {1}), SDR_SUCCESS);
}

TEST_F(SctpTransportPair, StreamResetClosesBothDirections) {
  Connect();
  ASSERT_TRUE(net_.Invoke([&] { return a_->OpenStream(2) && b_->OpenStream(2); }));
  // Only a_ asks for the reset. Both ends must report the stream as closed, but just b_ sees a
  // remotely started closing, since a_ started it itself.
  ASSERT_TRUE(net_.Invoke([&] { return a_->ResetStream(2); }));
  SendDataParams p;
  p.sid = 2;
  EXPECT_EQ(Send(*a_, p, {1}), SDR_ERROR);  // closing
  ASSERT_TRUE(net_.WaitUntil([&] { return ra_.closed.size() == 1 && rb_.closed.size() == 1; }));
  EXPECT_EQ(rb_.remote_closing, std::vector<int>{2});
  EXPECT_TRUE(ra_.remote_closing.empty());
  // The id can be used again.
  ASSERT_TRUE(net_.Invoke([&] { return a_->OpenStream(2) && b_->OpenStream(2); }));
  EXPECT_EQ(Send(*a_, p, {7}), SDR_SUCCESS);
  // A count of exactly one also shows that the message refused during closing was not delivered
  // later.
  ASSERT_TRUE(net_.WaitUntil([&] { return rb_.messages.size() == 1; }));
}

TEST_F(SctpTransportPair, PartiallyReliableMessagesAreGivenUpOnLossWhileReliableOnesArrive) {
  Connect();
  ASSERT_TRUE(net_.Invoke([&] {
    return a_->OpenStream(1) && b_->OpenStream(1) && a_->OpenStream(3) && b_->OpenStream(3);
  }));
  // From now on every packet carrying a DATA chunk of stream 1 is lost on its way to b.
  drop_ = [](const uint8_t* d, size_t n) {
    // Common header 12 bytes, then chunk type 0 (DATA); the stream id sits 8 bytes into the chunk.
    return n >= 24 && d[12] == 0 && d[12 + 8] == 0 && d[12 + 9] == 1;
  };
  SendDataParams lossy;
  lossy.sid = 1;
  lossy.ordered = false;
  // Zero retransmissions means a message is given up after its first loss. Without this limit the
  // sender would keep repeating it for as long as the filter drops it.
  lossy.max_rtx_count = 0;
  SendDataParams reliable;
  reliable.sid = 3;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Send(*a_, lossy, {static_cast<uint8_t>(i)}), SDR_SUCCESS);
    ASSERT_EQ(Send(*a_, reliable, {static_cast<uint8_t>(i)}), SDR_SUCCESS);
  }
  // Five one-byte messages go out on each stream, interleaved, and the five that arrive must all
  // belong to stream 3.
  ASSERT_TRUE(net_.WaitUntil([&] { return rb_.messages.size() >= 5; }));
  for (auto& [params, payload] : rb_.messages) EXPECT_EQ(params.sid, 3);
  // The abandoned messages do not hold up the association (FORWARD-TSN, RFC 3758).
  drop_ = nullptr;
  ASSERT_EQ(Send(*a_, lossy, {42}), SDR_SUCCESS);
  // Six is the five reliable messages plus the new one, so none of the abandoned messages turned
  // up late.
  ASSERT_TRUE(net_.WaitUntil([&] { return rb_.messages.size() == 6; }));
  EXPECT_EQ(rb_.messages.back().first.sid, 1);
  EXPECT_EQ(rb_.messages.back().second, std::vector<uint8_t>{42});
}

}  // namespace
}  // namespace cricket
