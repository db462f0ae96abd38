#include "cindra_core/source/dns/dns_cache.h"

#include <gtest/gtest.h>

#include "cindra_core/source/dns/dns_message.h"

#include <arpa/inet.h>

namespace {

int64_t g_now = 1000000;
int64_t FakeNow() { return g_now; }

TEST(DsnCache, CachesFor180sThenResolvesAgain) {
  DsnCache::set_clock_for_testing(&FakeNow);
  DsnCache& cache = DsnCache::shared();
  EXPECT_EQ(cache.get_best_ipv4("localhost"), "127.0.0.1");
  size_t items = cache.item_count();
  EXPECT_GE(items, 1u);
  g_now += DsnCache::kLifetimeMs - 1;
  EXPECT_EQ(cache.get_best_ipv4("localhost"), "127.0.0.1");
  EXPECT_EQ(cache.item_count(), items);
  g_now += 2;  // expired: deleted, then resolved afresh
  EXPECT_EQ(cache.get_best_ipv4("localhost"), "127.0.0.1");
  EXPECT_EQ(cache.item_count(), items);
  EXPECT_EQ(cache.get_best_ipv4(""), "");
  EXPECT_EQ(cache._find_dns_cache_item(nullptr, "1.2.3.4"), nullptr);
  DsnCache::set_clock_for_testing(nullptr);
}

TEST(DnsMessage, QueryAndReplyChecks) {
  auto q = dns_build_a_query(0xbeef, "Signal.Example.com");
  ASSERT_GE(q.size(), 12u);
  EXPECT_EQ(q[0], 0xbe);
  EXPECT_EQ(q[1], 0xef);
  EXPECT_FALSE(DnsReply::Parse(q.data(), q.size()));  // a query is not a reply
  // Turn the query into a reply with one A record by hand (RFC 1035 4.1).
  std::vector<uint8_t> r = q;
  r[2] |= 0x80;
  r[7] = 1;  // ancount
  const uint8_t answer[] = {0xc0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 9};
  r.insert(r.end(), answer, answer + sizeof(answer));
  auto reply = DnsReply::Parse(r.data(), r.size());
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->addresses.size(), 1u);
  EXPECT_EQ(reply->addresses[0], htonl(0x7f000009));
  EXPECT_EQ(reply->ttl, 60u);
  EXPECT_TRUE(reply->Answers(0xbeef, "signal.example.com"));
  EXPECT_FALSE(reply->Answers(0xbeee, "signal.example.com"));
  EXPECT_FALSE(reply->Answers(0xbeef, "evil.example.com"));
  for (size_t cut = 0; cut < r.size(); ++cut) {
    auto partial = DnsReply::Parse(r.data(), cut);
    if (partial) {
      EXPECT_TRUE(partial->addresses.empty()) << cut;
    }
  }
}

}  // namespace
