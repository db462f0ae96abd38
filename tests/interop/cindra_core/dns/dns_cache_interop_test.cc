/*
 * Runs the connection manager's name lookups against a resolver process and checks the events, the
 * log, the host table and the cache file that come out of them. A test starts the resolver with
 * its rules, sets up the manager, opens UDP connections with Record as their handler and polls
 * until the expected event or log line is there. The table is shared by the whole process, so
 * SetUp empties it and points the file at a fresh directory. Tests of time-outs give the manager a
 * counter as its clock and move it by hand.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "cindra_core/source/dns/cindra_dirs.h"
#include "cindra_core/source/dns/dns_table.h"
#include "cindra_core/source/kcp/json_scan.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/mg/mg_mgr.h"
#include "interop/cindra_core/kcp/go_peer.h"

namespace {

// What one connection's handler was told, in order. The error texts are copied, since they are
// only lent to the handler.
struct Events {
  std::vector<int> seen;
  std::vector<std::string> errors;
  bool Has(int ev) const { return std::find(seen.begin(), seen.end(), ev) != seen.end(); }
};

// fn_data is the Events object given to mg_connect, which has to live as long as the connection.
void Record(mg_connection*, int ev, void* data, void* fn_data) {
  auto* e = static_cast<Events*>(fn_data);
  if (ev == MG_EV_POLL) return;
  e->seen.push_back(ev);
  // Only for this event does the handler read data as a C string.
  if (ev == MG_EV_ERROR) e->errors.emplace_back(static_cast<const char*>(data));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Dotted(uint32_t ip) {
  char t[INET_ADDRSTRLEN];
  in_addr a{ip};
  inet_ntop(AF_INET, &a, t, sizeof(t));
  return t;
}

// The manager against a dnslib resolver on 127.0.0.1:53 and 127.0.0.2:53 in the test's namespace.
class DnsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/cindra_dns_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    cindra_set_caches_directory(dir_);
    dns_table_reset();
    // Set back to 24 hours for each test, because TableLimitsAndExpiry leaves it at 0.
    dns_table_set_max_age_ms(24LL * 3600 * 1000);
    mg_set_dns_servers("127.0.0.1", "127.0.0.2", "::1");
    cindra_set_log_threshold(1);
    cindra_set_log_output([this](const std::string& l) { log_.push_back(l); });
  }
  void TearDown() override {
    // The log callback holds this, so it is removed before the fixture goes; the log of the
    // freeing below is not collected.
    cindra_set_log_output(nullptr);
    // The flag keeps the manager from being freed when no test set it up, or a second time when
    // the test has freed it itself.
    if (mgr_ready_) mg_mgr_free(&mgr_);
    std::system(("rm -rf " + dir_).c_str());
  }
  // Each rule is host=address, with optional settings after commas. Waiting for READY keeps the
  // first query from being sent before the resolver listens.
  void StartResolver(const std::vector<std::string>& rules) {
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(MRTC_SOURCE_DIR) + "/tests/interop/cindra_core/dns/dns_server.py",
                                     "127.0.0.1", "127.0.0.2"};
    args.insert(args.end(), rules.begin(), rules.end());
    server_ = std::make_unique<GoPeerProcess>(args);
    ASSERT_EQ(server_->WaitFor("READY", 10000), "READY");
  }
  // With simulated set, the manager's time is sim_ and moves only when the test adds to it.
  void InitManager(bool simulated = false) {
    mg_mgr_init(&mgr_);
    mgr_ready_ = true;
    if (simulated) mgr_.clock = [this] { return sim_; };
  }
  // The limit is measured with mg_millis and not with sim_. A test with simulated time can thus
  // wait for a real reply while the manager's time-outs stand still.
  bool PollUntil(const std::function<bool()>& pred, int ms = 3000) {
    int64_t end = mg_millis() + ms;
    while (!pred()) {
      if (mg_millis() > end) return false;
      mg_mgr_poll(&mgr_, 5);
    }
    return true;
  }
  bool Logged(const std::string& text) const {
    return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  // Handlers still fire when the manager is freed in TearDown.
  Events& NewEvents() { return events_.emplace_back(); }

  // A list, because the handlers keep pointers to its elements and adding to it does not move
  // them.
  std::list<Events> events_;
  std::string dir_;
  std::vector<std::string> log_;
  std::unique_ptr<GoPeerProcess> server_;
  mg_mgr mgr_;
  bool mgr_ready_ = false;
  int64_t sim_ = 100000;
};

TEST_F(DnsCacheTest, FirstRunQueriesAndWritesFileNextRunConnectsFromFileAndRefreshes) {
  StartResolver({"signal.test=127.0.0.9"});
  InitManager();
  Events& ev = NewEvents();
  mg_connection* c = mg_connect(&mgr_, "udp://signal.test:4000", Record, &ev);
  ASSERT_TRUE(c);
  ASSERT_TRUE(PollUntil([&] { return ev.Has(MG_EV_RESOLVE); }));
  EXPECT_TRUE(Logged("[mg] dns no cache, req"));
  EXPECT_TRUE(Logged("[mg] dns resp resolved"));
  EXPECT_EQ(Dotted(c->peer_ip), "127.0.0.9");
  EXPECT_EQ(c->peer_port, 4000);
  std::string file = ReadFile(dir_ + "/cindra.dns");
  EXPECT_EQ(file, R"({"dns":[{"host":"signal.test","ip":"127.0.0.9"}]})");
  EXPECT_EQ(json_validate(file.data(), file.size()), JSON_SCAN_OK);
  // Freeing the manager and emptying the table stand for the end of the process; the file is all
  // that is left for the next run.
  mg_mgr_free(&mgr_);
  mgr_ready_ = false;

  // Next process start: the resolver now answers another address.
  server_.reset();
  dns_table_reset();
  // The reply is held back for 200 ms, so the connection is made from the file before the refresh
  // can answer.
  StartResolver({"signal.test=127.0.0.10,slow,200"});
  // A plain socket at the new address, to show where the datagram really goes after the refresh.
  int sink = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.10", &a.sin_addr);
  a.sin_port = htons(4000);
  ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  InitManager();
  log_.clear();
  Events& ev2 = NewEvents();
  c = mg_connect(&mgr_, "udp://signal.test:4000", Record, &ev2);
  mg_mgr_poll(&mgr_, 0);  // no reply can be there yet: connected from the file
  EXPECT_TRUE(ev2.Has(MG_EV_RESOLVE));
  EXPECT_TRUE(ev2.Has(MG_EV_CONNECT));
  EXPECT_EQ(Dotted(c->peer_ip), "127.0.0.9");
  EXPECT_TRUE(Logged("[mg] read dns:"));
  EXPECT_TRUE(Logged("[mg] dns resolve from file"));
  EXPECT_TRUE(Logged("[mg] dns refresh req"));
  ASSERT_TRUE(PollUntil([&] { return Logged("[mg] dns refresh resp:signal.test"); }));
  EXPECT_EQ(Dotted(c->peer_ip), "127.0.0.10");
  ASSERT_TRUE(mg_send(c, "hi", 2));  // the next datagram goes to the new address
  char buf[16];
  timeval tv{2, 0};
  // Without this limit a datagram sent to the old address would leave recv waiting forever.
  setsockopt(sink, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  EXPECT_EQ(recv(sink, buf, sizeof(buf), 0), 2);
  close(sink);
  EXPECT_EQ(ReadFile(dir_ + "/cindra.dns"), R"({"dns":[{"host":"signal.test","ip":"127.0.0.10"}]})");
  // Both resolvers answered; only the first changed anything.
  PollUntil([] { return false; }, 400);
  // log_ was cleared before the second run, so the update from the first lookup is not counted.
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& l) { return l.find("[mg] dns update json") != std::string::npos; }),
            1);
}

TEST_F(DnsCacheTest, SilentResolverGivesDnsTimeoutAfter5s) {
  StartResolver({});
  InitManager(true);
  Events& ev = NewEvents();
  mg_connect(&mgr_, "udp://quiet.test:4000", Record, &ev);
  for (int t = 0; t < 5000; t += 100) {
    sim_ += 100;
    mg_mgr_poll(&mgr_, 1);
  }
  EXPECT_TRUE(ev.errors.empty());  // 5000 ms have not yet passed "before now"
  // The lookup began at 100000 and the loop ended at 105000; at 105001 more than 5000 ms have
  // passed.
  sim_ += 1;
  mg_mgr_poll(&mgr_, 0);
  ASSERT_EQ(ev.errors.size(), 1u);
  EXPECT_EQ(ev.errors[0], "DNS timeout");
  EXPECT_TRUE(Logged("[mg] dns req timeout"));
  EXPECT_TRUE(ev.Has(MG_EV_CLOSE));
  EXPECT_FALSE(ev.Has(MG_EV_RESOLVE));
}

TEST_F(DnsCacheTest, NoAddressInReplyFailsTheLookup) {
  StartResolver({"gone.test=,nxdomain"});
  InitManager();
  Events& ev = NewEvents();
  mg_connect(&mgr_, "udp://gone.test:4000", Record, &ev);
  // A reply without an address ends the lookup at once with a text of its own, unlike the silence
  // above, which ends in a time-out.
  ASSERT_TRUE(PollUntil([&] { return !ev.errors.empty(); }));
  EXPECT_EQ(ev.errors[0], "gone.test DNS lookup failed");
}

// Replies with another id, another question or from another source are ignored; the real answer
// that follows is taken.
TEST_F(DnsCacheTest, ForgedRepliesAreIgnored) {
  StartResolver({"id.test=127.0.0.21,wrong-id,150", "question.test=127.0.0.22,wrong-question,150",
                 "source.test=127.0.0.23,wrong-source,150"});
  InitManager();
  const std::pair<const char*, const char*> cases[] = {
      {"id.test", "127.0.0.21"}, {"question.test", "127.0.0.22"}, {"source.test", "127.0.0.23"}};
  for (const auto& [host, ip] : cases) {
    Events& ev = NewEvents();
    mg_connection* c = mg_connect(&mgr_, (std::string("udp://") + host + ":4000").c_str(), Record, &ev);
    // Stops on an error too, so a wrongly accepted refusal shows its host at once and not after 3
    // s.
    ASSERT_TRUE(PollUntil([&] { return ev.Has(MG_EV_RESOLVE) || !ev.errors.empty(); })) << host;
    EXPECT_TRUE(ev.errors.empty()) << host;
    EXPECT_EQ(Dotted(c->peer_ip), ip) << host;
  }
  EXPECT_EQ(dns_table_json().find("10.9.9.9"), std::string::npos);
}

TEST_F(DnsCacheTest, QueryIdsAreRandom) {
  StartResolver({"a.test=127.0.0.31", "b.test=127.0.0.32", "c.test=127.0.0.33"});
  InitManager();
  std::vector<Events*> evs = {&NewEvents(), &NewEvents(), &NewEvents()};
  const char* hosts[] = {"a.test", "b.test", "c.test"};
  for (int i = 0; i < 3; ++i) mg_connect(&mgr_, (std::string("udp://") + hosts[i] + ":1").c_str(), Record, evs[i]);
  ASSERT_TRUE(PollUntil([&] {
    return evs[0]->Has(MG_EV_RESOLVE) && evs[1]->Has(MG_EV_RESOLVE) && evs[2]->Has(MG_EV_RESOLVE);
  }));
  std::vector<int> ids;
  for (std::string l; (l = server_->ReadLine(200)) != "";) {
    // The id is the last word of each line the resolver printed, so the text after the last space
    // is converted.
    ids.push_back(std::atoi(l.substr(l.rfind(' ') + 1).c_str()));
  }
  // Three hosts, each asked of both IPv4 resolvers, make six queries.
  ASSERT_EQ(ids.size(), 6u);
  std::sort(ids.begin(), ids.end());
  // In sorted order equal ids would be neighbours. Even the two queries for one host must differ.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());  // all distinct
  EXPECT_FALSE(ids[0] == 1 && ids[1] == 2);                          // not a counter from 1
}

// A refresh that times out in the background leaves the other connections' lookups alone.
TEST_F(DnsCacheTest, BackgroundRefreshTimeoutKeepsOtherRequests) {
  // Puts the host into the table beforehand: the lookup is served from memory while a refresh goes
  // out in the background.
  dns_table_update("cached.test", "127.0.0.41");
  StartResolver({"slow.test=127.0.0.42,slow,300"});  // silent for cached.test
  InitManager(true);
  Events& cached = NewEvents();
  Events& fresh = NewEvents();
  mg_connection* a = mg_connect(&mgr_, "udp://cached.test:4000", Record, &cached);
  mg_mgr_poll(&mgr_, 0);
  EXPECT_TRUE(cached.Has(MG_EV_RESOLVE));
  EXPECT_TRUE(Logged("[mg] dns resolve from mem"));
  sim_ += 4900;
  mg_mgr_poll(&mgr_, 0);
  mg_connection* b = mg_connect(&mgr_, "udp://slow.test:4000", Record, &fresh);
  // The refresh is now 5100 ms old and past the 5000 ms limit, the lookup for slow.test only 200
  // ms.
  sim_ += 200;  // the cached host's refresh has expired, the other lookup has not
  mg_mgr_poll(&mgr_, 0);
  EXPECT_TRUE(Logged("[mg] background dns req timeout"));
  EXPECT_TRUE(cached.errors.empty());
  EXPECT_FALSE(a->is_resolving);
  // sim_ stands still from here on, so this lookup cannot expire while the real reply takes its
  // 300 ms.
  ASSERT_TRUE(PollUntil([&] { return fresh.Has(MG_EV_RESOLVE) || !fresh.errors.empty(); }));
  EXPECT_TRUE(fresh.errors.empty());
  EXPECT_EQ(Dotted(b->peer_ip), "127.0.0.42");
  EXPECT_EQ(Dotted(a->peer_ip), "127.0.0.41");
}

// A full table keeps its four hosts; an entry past its age is neither used nor kept.
TEST_F(DnsCacheTest, TableLimitsAndExpiry) {
  StartResolver({"fifth.test=127.0.0.55"});
  for (int i = 1; i <= 4; ++i) dns_table_update("h" + std::to_string(i) + ".test", "127.0.0." + std::to_string(i));
  std::string four = dns_table_json();
  InitManager();
  Events& ev = NewEvents();
  mg_connect(&mgr_, "udp://fifth.test:4000", Record, &ev);
  // The connection gets its address even though the full table has no place for the host.
  ASSERT_TRUE(PollUntil([&] { return ev.Has(MG_EV_RESOLVE); }));
  EXPECT_EQ(ReadFile(dir_ + "/cindra.dns"), four);
  // Entries past the maximum age are not trusted: the host is asked for again.
  dns_table_set_max_age_ms(0);
  std::string ip;
  EXPECT_FALSE(dns_table_lookup("h1.test", &ip));
  // With the age at 0 the four old entries no longer hold their places, so the host that was
  // turned away before now gets in.
  dns_table_update("fifth.test", "127.0.0.55");
  EXPECT_NE(dns_table_json().find("fifth.test"), std::string::npos);
}

TEST_F(DnsCacheTest, FileOfMoreThan1023BytesIsIgnored) {
  std::string text = R"({"dns":[{"host":"big.test","ip":"127.0.0.7"}]})";
  // Spaces after the JSON keep it valid, so only the length of exactly 1024 bytes can be the
  // reason for the refusal.
  text += std::string(1024 - text.size(), ' ');
  // The temporary stream is closed at the end of the statement, so the file is complete when it is
  // loaded.
  std::ofstream(dir_ + "/cindra.dns") << text;
  EXPECT_FALSE(dns_table_load());
  // Cuts off one space and leaves the JSON whole: 1023 bytes is the largest size accepted.
  text.resize(1023);
  std::ofstream(dir_ + "/cindra.dns") << text;
  EXPECT_TRUE(dns_table_load());
  std::string ip;
  EXPECT_TRUE(dns_table_lookup("big.test", &ip));
  EXPECT_EQ(ip, "127.0.0.7");
}

}  // namespace
