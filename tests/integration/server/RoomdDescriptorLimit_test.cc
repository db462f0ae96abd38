// roomd with few descriptors (ulimit -n 256): a client opens subscriber handles, each holding a
// socket, until roomd refuses; every refusal is answered, and once the handles are freed roomd takes
// new connections again.

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/web_socket_client.h"
#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;
using platform::net::WebSocketClient;

// Runs the roomd program with at most 256 descriptors, uses them up over WebSocket connections,
// and checks that it answers its refusals and recovers. Client turns socket callbacks into
// blocking calls: the callbacks set flags or queue parsed messages under one mutex, and WaitOpen
// and Ask sleep on the matching condition variable. The test goes through its stages in a fixed
// order: fill up with subscriber handles, connect until a connection is left waiting, destroy the
// handles, then expect the waiting connections to open. Parse yields nothing for text that is not
// JSON, and such messages are dropped.
std::optional<Json::Value> Parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return std::nullopt;
  return value;
}

// One signalling connection to roomd; each request waits for its answer.
class Client : public platform::net::WebSocketDelegate, public std::enable_shared_from_this<Client> {
 public:
  static std::shared_ptr<Client> Open(int port) {
    auto c = std::make_shared<Client>();
    platform::net::WebSocketOptions options;
    options.subprotocols = {"janus-protocol"};
    c->ws_ = WebSocketClient::Create("ws://127.0.0.1:" + std::to_string(port) + "/", options);
    // Callbacks run directly on the thread that hands them over, not on the test's thread, which
    // is why the state they touch is guarded by m_. Queue and delegate are set before open so that
    // no early event is missed.
    c->ws_->setEventQueue([](std::function<void()> f) { f(); });
    c->ws_->setDelegate(c);
    c->ws_->open();
    return c;
  }
  ~Client() override {
    if (ws_) ws_->close();
  }

  bool WaitOpen(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_);
    // A failure ends the wait early with false instead of using up the limit. With a limit of zero
    // this just reads the present state.
    return cv_.wait_for(lock, limit, [&] { return open_ || ended_; }) && open_;
  }
  // The answer to `request` (matched by transaction), or nothing after the time-out.
  std::optional<Json::Value> Ask(const Json::Value& request, std::chrono::milliseconds limit = 20s) {
    std::string tid = request["transaction"].asString();
    // Sent without holding the lock. An answer that comes in before the wait begins is already in
    // inbox_, and the wait checks its condition before it sleeps.
    if (!ws_->sendString(Json::FastWriter().write(request), nullptr)) return std::nullopt;
    std::unique_lock<std::mutex> lock(m_);
    std::optional<Json::Value> found;
    // Only the matching message is taken out; others stay queued for their own Ask. The inbox is
    // searched before ended_ is looked at, so an answer received just before the connection closed
    // is still returned.
    cv_.wait_for(lock, limit, [&] {
      for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
        if ((*it)["transaction"].asString() == tid) {
          found = *it;
          inbox_.erase(it);
          return true;
        }
      }
      return ended_;
    });
    return found;
  }

  void webSocketDidOpen() override { Set(&open_); }
  void webSocketDidFail(const platform::Error&) override { Set(&ended_); }
  void webSocketDidClose(int, const std::string&, bool) override { Set(&ended_); }
  void webSocketDidReceiveMessage(const std::string& text) override {
    auto value = Parse(text);
    std::lock_guard<std::mutex> lock(m_);
    if (value) inbox_.push_back(*value);
    cv_.notify_all();
  }

 private:
  void Set(bool* flag) {
    std::lock_guard<std::mutex> lock(m_);
    *flag = true;
    cv_.notify_all();
  }
  std::shared_ptr<WebSocketClient> ws_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Json::Value> inbox_;
  bool open_ = false, ended_ = false;
};

Json::Value PublisherSetup(int64_t user, const std::string& tid) {
  Json::Value m;
  m["janus"] = "setup";
  m["transaction"] = tid;
  m["body"]["plugin"] = "janus.plugin.videoroom";
  m["body"]["ptype"] = "publisher";
  // App id and room name match the ones roomd's bot is started with, so this publisher joins the
  // bot's room.
  m["body"]["app_id"] = "app-1";
  m["body"]["room_name"] = "bot-room";
  m["body"]["id"] = Json::Int64(user);
  return m;
}

Json::Value SubscriberSetup(int64_t room, int64_t user, const std::string& tid) {
  Json::Value m;
  m["janus"] = "setup";
  m["transaction"] = tid;
  m["body"]["plugin"] = "janus.plugin.videoroom";
  m["body"]["ptype"] = "subscriber";
  m["body"]["room"] = Json::Int64(room);
  m["body"]["id"] = Json::Int64(user);
  // The feed asked for is the bot, which the test starts with id 77.
  m["body"]["feeds"][0]["id"] = 77;
  return m;
}

// Absent members read as null and null as 0, so an answer without an error gives 0.
int64_t ErrorCode(const Json::Value& answer) { return answer["plugindata"]["data"]["error_code"].asInt64(); }

TEST(RoomdDescriptorLimit, RefusalsAreAnsweredAndConnectionsAreTakenAgainOnceHandlesAreFreed) {
  char tmpl[] = "/tmp/roomd-fds-XXXXXX";
  std::string dataDir = mkdtemp(tmpl);
  // The shell lowers the limit and then execs roomd in its own place, so roomd inherits the limit
  // and is the very process that Kill ends. The arguments after the script become $0, the program,
  // and $1, the data folder. Port 0 lets the system pick a free port, which is read from the "PORT
  // " output.
  testing_support::ChildProcess roomd({"/bin/sh", "-c",
                                       "ulimit -n 256 && exec \"$0\" --listen 127.0.0.1 --port 0 --data-dir \"$1\" "
                                       "--bot bot-room --bot-app-id app-1 --bot-id 77",
                                       std::string(MRTC_BINARY_DIR) + "/server/roomd", dataDir});
  auto portText = roomd.WaitFor("PORT ");
  ASSERT_TRUE(portText);
  int port = std::stoi(*portText);

  auto first = Client::Open(port);
  ASSERT_TRUE(first->WaitOpen(10s));
  auto joined = first->Ask(PublisherSetup(1, "login"));
  ASSERT_TRUE(joined);
  ASSERT_EQ((*joined)["janus"].asString(), "setuped") << Json::FastWriter().write(*joined);
  // Subscribers name the room by number, and this login's answer is where the test learns it.
  int64_t room = (*joined)["data"]["room"].asInt64();

  // Subscriber handles, a connection's worth at a time, until roomd runs out of descriptors.
  struct Made {
    std::shared_ptr<Client> client;
    int64_t session;
  };
  std::vector<std::shared_ptr<Client>> clients;
  std::vector<Made> made;
  int capRefusals = 0;
  std::optional<Json::Value> refusal;
  // The inner loop adds handles on one connection until that connection's own limit (490) sends it
  // to the next one, or until another error becomes the refusal looked for. The bound of 40
  // connections keeps the test finite if that refusal does not come.
  for (int c = 0; c < 40 && !refusal; ++c) {
    auto client = Client::Open(port);
    if (!client->WaitOpen(5s)) break;  // not even a connection is taken any more
    clients.push_back(client);
    for (int h = 0; !refusal; ++h) {
      auto answer = client->Ask(SubscriberSetup(room, 1000 + c, "s" + std::to_string(h)));
      ASSERT_TRUE(answer) << "a setup went unanswered after " << made.size() << " handles";
      if ((*answer)["janus"].asString() == "setuped") {
        made.push_back({client, (*answer)["session_id"].asInt64()});
        continue;
      }
      ASSERT_NE(ErrorCode(*answer), 0) << Json::FastWriter().write(*answer);
      if (ErrorCode(*answer) == 490) {  // the connection's own limit: go on with another one
        ++capRefusals;
        break;
      }
      refusal = answer;
    }
  }
  ASSERT_TRUE(refusal) << made.size() << " handles and no refusal";
  // Each handle takes a socket, so more than 100 of them under a limit of 256 shows that the
  // refusal came from a nearly full process and not from an early error.
  EXPECT_GT(made.size(), 100u);
  EXPECT_GT(capRefusals, 0);
  EXPECT_FALSE((*refusal)["plugindata"]["data"]["error"].asString().empty());

  // roomd keeps descriptors in reserve: it still takes connections and answers on them.
  auto more = Client::Open(port);
  ASSERT_TRUE(more->WaitOpen(10s));
  auto refusedToo = more->Ask(SubscriberSetup(room, 2000, "more"));
  ASSERT_TRUE(refusedToo);
  EXPECT_NE(ErrorCode(*refusedToo), 0) << Json::FastWriter().write(*refusedToo);
  // Connections up to the last descriptor, then one that waits in the backlog. (Not with sanitizers:
  // out of descriptors their checks fail on their own, as they need a pipe to read memory.)
  std::vector<std::shared_ptr<Client>> waiting;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  for (int i = 0; i < 64; ++i) {
    auto client = Client::Open(port);
    bool open = client->WaitOpen(3s);
    // The connection that did not open is kept as well, as the last element: it must open later,
    // once descriptors are free.
    waiting.push_back(client);
    if (!open) break;
  }
  ASSERT_FALSE(waiting.back()->WaitOpen(0ms)) << "every connection was taken";
#endif
  // Freeing the handles lets roomd take connections again.
  for (const auto& m : made) {
    Json::Value destroy;
    destroy["janus"] = "destroy";
    destroy["transaction"] = "d" + std::to_string(m.session);
    destroy["session_id"] = Json::Int64(m.session);
    // A handle is destroyed over the connection that created it, which is why Made keeps the
    // client next to the session.
    auto answer = m.client->Ask(destroy);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["janus"].asString(), "success");
  }
  // One more connection joins behind those already waiting, and then the whole list has to open,
  // the one stuck earlier included.
  waiting.push_back(Client::Open(port));
  for (size_t i = 0; i < waiting.size(); ++i) {
    ASSERT_TRUE(waiting[i]->WaitOpen(10s)) << "connection " << i;
  }
  auto& last = waiting.back();
  auto late = last->Ask(PublisherSetup(2, "late-login"));
  ASSERT_TRUE(late);
  EXPECT_EQ((*late)["janus"].asString(), "setuped") << Json::FastWriter().write(*late);
  // A subscriber handle needs a socket of its own, so this success shows that descriptors came
  // back for media too, not just for connections.
  auto again = last->Ask(SubscriberSetup(room, 2, "late-sub"));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["janus"].asString(), "setuped") << Json::FastWriter().write(*again);

  waiting.clear();
  more.reset();
  clients.clear();
  // Made holds references to the same clients, so their connections close only once both lists are
  // empty.
  made.clear();
  first.reset();
  roomd.Kill();
  std::filesystem::remove_all(dataDir);
}

}  // namespace
