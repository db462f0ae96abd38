#include "cindra_core/source/quic/quic_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cindra_core/source/log/cindra_log.h"

namespace cindra::quic {
namespace {

std::vector<uint8_t> Frame(const std::string& s) {
  auto f = BuildFrame(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return f ? *f : std::vector<uint8_t>{};
}

TEST(QuicFraming, HeaderIsZeroAndBigEndianLength) {
  auto f = Frame(std::string(0x010203, 'x'));
  ASSERT_EQ(f.size(), 0x010203u + 4);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 1);
  EXPECT_EQ(f[2], 2);
  EXPECT_EQ(f[3], 3);
}

TEST(QuicFraming, BodyOf2To24BytesIsRefused) {
  std::vector<uint8_t> big(1u << 24);
  EXPECT_FALSE(BuildFrame(big.data(), big.size()));
  EXPECT_TRUE(BuildFrame(big.data(), big.size() - 1));
}

struct ReadCase {
  const char* name;
  std::vector<size_t> splits;  // chunk sizes over the concatenated frames
};

TEST(QuicFraming, ReaderReassemblesAcrossChunkings) {
  std::string big(20000, 'b');
  std::vector<std::string> msgs = {"hello", "", big, "{\"janus\":\"ack\"}"};
  std::vector<uint8_t> wire;
  for (auto& m : msgs) {
    auto f = Frame(m);
    wire.insert(wire.end(), f.begin(), f.end());
  }
  std::vector<ReadCase> cases = {
      {"all at once", {wire.size()}},
      {"header split after 2 bytes", {2, 5, 1, wire.size() - 8}},
      {"byte by byte", std::vector<size_t>(wire.size(), 1)},
      {"two messages in one read", {9 + 4, wire.size() - 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader;
    std::vector<std::string> got;
    size_t pos = 0;
    for (size_t n : c.splits) {
      reader.Push(wire.data() + pos, n, [&](const uint8_t* b, size_t s) { got.emplace_back(b, b + s); });
      pos += n;
    }
    EXPECT_EQ(got, msgs);
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(QuicFraming, LargeBodyIsLoggedAndDelivered) {
  std::vector<std::string> lines;
  cindra_set_log_threshold(1);
  cindra_set_log_output([&](const std::string& l) { lines.push_back(l); });
  FrameReader reader;
  auto f = Frame(std::string(20000, 'z'));
  size_t got = 0;
  reader.Push(f.data(), 3000, [&](const uint8_t*, size_t s) { got = s; });
  reader.Push(f.data() + 3000, f.size() - 3000, [&](const uint8_t*, size_t s) { got = s; });
  cindra_set_log_output(nullptr);
  EXPECT_EQ(got, 20000u);
  EXPECT_GE(reader.capacity(), 20004u);
  bool logged = false;
  for (auto& l : lines) logged |= l.find("message body is too large, body_len:20000") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(QuicFraming, SendQueueKeepsAPartlyAcceptedFrameAtTheHead) {
  SendQueue q;
  q.Enqueue(Frame("first"));
  q.Enqueue(Frame("second"));
  EXPECT_EQ(q.queued_bytes(), 9u + 10u);
  std::vector<uint8_t> out;
  // Stream takes 3 bytes, then is blocked.
  EXPECT_EQ(q.Drain([&](const uint8_t* p, size_t n) -> long {
    out.insert(out.end(), p, p + 3);
    return 3;
  }), 3u);
  EXPECT_EQ(q.Drain([](const uint8_t*, size_t) -> long { return 0; }), 0u);
  EXPECT_EQ(q.queued_bytes(), 16u);
  q.Drain([&](const uint8_t* p, size_t n) -> long {
    out.insert(out.end(), p, p + n);
    return static_cast<long>(n);
  });
  EXPECT_TRUE(q.empty());
  FrameReader r;
  std::vector<std::string> got;
  r.Push(out.data(), out.size(), [&](const uint8_t* b, size_t s) { got.emplace_back(b, b + s); });
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
}

TEST(QuicFraming, SendQueueKeepsTakenBytesUntilTheyAreAcknowledged) {
  SendQueue q;
  q.Enqueue(Frame("first"));   // 9 bytes at offset 0
  q.Enqueue(Frame("second"));  // 10 bytes at offset 9
  std::vector<std::pair<const uint8_t*, size_t>> taken;
  q.Drain([&](const uint8_t* p, size_t n) -> long {
    taken.emplace_back(p, n);
    return static_cast<long>(n);
  });
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.queued_bytes(), 0u);
  EXPECT_EQ(q.retained_bytes(), 19u);
  // The stream reads taken bytes again to retransmit them: they stay where they were.
  q.Enqueue(Frame(std::string(5000, 'x')));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken[0].first) + 4, 5), "first");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken[1].first) + 4, 6), "second");
  q.Ack(0, 12);  // all of the first frame, part of the second
  EXPECT_EQ(q.retained_bytes(), 10u + 5004u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken[1].first) + 4, 6), "second");
  q.Ack(12, 7);
  EXPECT_EQ(q.retained_bytes(), 5004u);
  EXPECT_FALSE(q.empty());
}

}  // namespace
}  // namespace cindra::quic
