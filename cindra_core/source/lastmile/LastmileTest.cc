#include "cindra_core/source/lastmile/LastmileTest.h"

#include <arpa/inet.h>
#include <event2/event.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "cindra_core/source/lastmile/lastmile_reply.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

uint32_t now_ms32() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

LastmileTest::LastmileTest(std::shared_ptr<EventEngine> engine, uint32_t uplink_kbps, uint32_t downlink_kbps,
                           uint64_t token, void* user)
    : engine_(std::move(engine)),
      uplink_kbps_(std::clamp<uint32_t>(uplink_kbps, 100, 5000)),
      downlink_kbps_(downlink_kbps),
      token_(token),
      recv_buf_(65536),
      user_(user) {
  if (uplink_kbps_ <= 1000) {
    packets_per_tick_ = 2;
    total_packets_ = 200;
    payload_size_ = uplink_kbps_ * 10 / 8 - 106;
  } else {
    packets_per_tick_ = 20;
    total_packets_ = 2000;
    payload_size_ = uplink_kbps_ / 8 - 106;
  }
  downlink_rate_ = downlink_kbps_ <= 1000 ? 100 : 1000;
  send_buf_.assign(LastmileProbeHeader::kSize + payload_size_, 0);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] request size:%d, packets per tick:%u, payload:%u, uplink:%u, downlink:%u",
             static_cast<int>(LastmileProbeHeader::kSize), packets_per_tick_, payload_size_, uplink_kbps_,
             downlink_kbps_);
}

LastmileTest::~LastmileTest() {
  if (read_event_) {
    event_free(read_event_);
    read_event_ = nullptr;
  }
  if (socket_ >= 0) close(socket_);
  timeout_timer_.reset();
  probe_timer_.reset();
  cindra_log(CINDRA_LOG_NOTICE, "[ping] lastmile release");
}

void LastmileTest::start_test(const std::string& host, int32_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] start_test...");
  if (socket_ < 0) {
    cindra_log(CINDRA_LOG_ERROR, "ERROR, open udp socket");
    return deliver_failure();
  }
  if (fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK) != 0) {
    cindra_log(CINDRA_LOG_ERROR, "ERROR, fcntl error: %s", strerror(errno));
    return deliver_failure();
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
    cindra_log(CINDRA_LOG_ERROR, "ERROR, no such host as %s", host.c_str());
    return deliver_failure();
  }
  server_ = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
  server_.sin_port = htons(static_cast<uint16_t>(port));
  freeaddrinfo(res);
  if (!engine_ || !engine_->base) {
    cindra_log(CINDRA_LOG_ERROR, "[lastmile] no event engine");
    return deliver_failure();
  }
  read_event_ = event_new(engine_->base, socket_, EV_READ | EV_PERSIST, &LastmileTest::on_read_event, this);
  if (!read_event_ || event_add(read_event_, nullptr) != 0) {
    cindra_log(CINDRA_LOG_ERROR, "[lastmile] cannot watch the socket");
    return deliver_failure();
  }
  if (!probe_timer_) {
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] init prob timer interval:%d", static_cast<int>(tick_));
    probe_timer_ = engine_->create_timer([this] { on_probe_timer(); }, tick_, true);
  }
  if (!timeout_timer_) {
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] init timeout timer");
    timeout_timer_ = engine_->create_timer([this] { on_timeout(); }, window_ * 4, true);
  }
}

void LastmileTest::stop_test() {
  std::unique_ptr<TimerBase> timeout, probe;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timeout = std::move(timeout_timer_);
    probe = std::move(probe_timer_);
  }
  // Released outside the lock: a release waits for a running callback, which takes the lock.
  timeout.reset();
  probe.reset();
}

void LastmileTest::on_read_event(int fd, short events, void* arg) {
  auto* self = static_cast<LastmileTest*>(arg);
  if (!(events & EV_READ)) {
    cindra_log(CINDRA_LOG_ERROR, "[lastmile], unexpected event %x", events);
    return;
  }
  self->on_data(fd);
}

void LastmileTest::on_data(int fd) {
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  ssize_t n = recvfrom(fd, recv_buf_.data(), recv_buf_.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n < static_cast<ssize_t>(LastmileReply::kMinSize)) {
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] on_data err, nrecv:%d", static_cast<int>(n));
    return;
  }
  if (from.sin_family != AF_INET || from.sin_addr.s_addr != server_.sin_addr.s_addr ||
      from.sin_port != server_.sin_port) {
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] on_data from another address, dropped");
    return;
  }
  auto reply = LastmileReply::Parse(recv_buf_.data(), static_cast<size_t>(n));
  if (!reply) return;
  if (state_ == 3 && reply->type == LastmileReply::kTypeAck) {
    state_ = 2;
    in_addr seen;
    seen.s_addr = htonl(__builtin_bswap32(reply->address));
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &seen, ip, sizeof ip);
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] version:%d, nrecv:%d, %d", reply->version, static_cast<int>(n), 40);
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] prob:%d, ack seq:%u, ackts:%u, sendts:%u, ip:%s, port:%u", reply->prob,
               reply->ack_seq, reply->ackts, reply->sendts, ip, reply->port);
  }
  if (reply->type == LastmileReply::kTypeAck) {
    samples_.push_back({reply->ackts, reply->sendts, now_ms32()});
    // The server cannot have counted more probes than were sent.
    uint16_t prob = std::min<uint16_t>(reply->prob, sent_);
    if (prob > acked_) acked_ = prob;
  } else if (reply->type == LastmileReply::kTypeData) {
    downlink_bytes_ += static_cast<uint32_t>(n);
    downlink_packets_ += 1;
    if (downlink_packets_ >= expected_downlink()) {
      cindra_log(CINDRA_LOG_NOTICE, "[ping] downlink recv packets reach max");
    }
  } else {
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] on_data err, type:%d", reply->type);
  }
}

void LastmileTest::on_probe_timer() {
  for (uint32_t i = 0; i < packets_per_tick_; ++i) send_probe();
  if (sent_ >= total_packets_) {
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] uplink probe timer done");
    std::unique_ptr<TimerBase> self;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      self = std::move(probe_timer_);
    }
  }
}

void LastmileTest::send_probe() {
  LastmileProbeHeader::Write(send_buf_.data(), token_, sent_, static_cast<uint8_t>(window_ / 1000), now_ms32(),
                             uplink_kbps_, downlink_kbps_);
  ++sent_;
  (void)sendto(socket_, send_buf_.data(), send_buf_.size(), 0, reinterpret_cast<sockaddr*>(&server_),
               sizeof server_);
}

void LastmileTest::on_timeout() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A stop took the timer first: the run was cancelled and reports nothing.
    if (!timeout_timer_ || reported_) return;
    reported_ = true;
    // Kept, only disarmed: a stop now releases it, and that release waits for this report to end.
    timeout_timer_->stop();
  }
  state_ = 1;
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] downlink probe timer done");
  report();
}

uint32_t LastmileTest::mean_rtt(const std::vector<Sample>& samples) {
  if (samples.empty()) return 0;
  uint64_t sum = 0;
  for (const auto& s : samples) sum += (s.received - s.ackts) & 0xffff;
  return static_cast<uint32_t>(sum / samples.size());
}

void LastmileTest::jitters(const std::vector<Sample>& samples, uint32_t* up, uint32_t* down) {
  if (samples.empty()) return;
  std::vector<uint32_t> u, d;
  for (const auto& s : samples) {
    uint32_t a = (s.ackts - samples[0].ackts) & 0xffff;
    uint32_t b = (s.sendts - samples[0].sendts) & 0xffff;
    u.push_back(s.sendts - a);
    d.push_back(s.received - b);
  }
  std::sort(u.begin(), u.end());
  std::sort(d.begin(), d.end());
  uint32_t u0 = u[0], d0 = d[0];
  for (auto& v : u) v = (v - u0) & 0xffff;
  for (auto& v : d) v = (v - d0) & 0xffff;
  size_t p = static_cast<size_t>(static_cast<float>(samples.size()) * 0.95f);
  if (p >= samples.size()) p = samples.size() - 1;
  *up = u[p];
  *down = d[p];
}

uint32_t LastmileTest::grade(uint32_t avg, uint32_t jitter) {
  if (avg > 50) return 5;
  uint32_t q = avg > 30 ? 4 : avg > 20 ? 3 : avg > 10 ? 2 : 1;
  if (jitter > 2000) q = 5;
  else if (jitter > 1000) q = std::max<uint32_t>(q, 4);
  else if (jitter > 600) q = std::max<uint32_t>(q, 3);
  return q;
}

void LastmileTest::report() {
  LastmileResult r;
  if (samples_.empty()) {
    cindra_log(CINDRA_LOG_NOTICE, "[lastmile] Lastmile test try to calculate RTT by empty ts-list. Do nothing.");
    cindra_log(CINDRA_LOG_WARN, "[lastmile] lastmile test try to calculate jitter by empty ts-list. Do nothing.");
  } else {
    r.rtt = mean_rtt(samples_);
    cindra_log(CINDRA_LOG_INFO, "[lastmile] lastmile_probe: mean Rtt = %u", r.rtt);
    jitters(samples_, &r.uplink_jitter, &r.downlink_jitter);
  }
  if (sent_) {
    r.uplink_lossrate = (sent_ - acked_) * 100u / sent_;
    r.uplink_bwe = static_cast<uint32_t>(uint64_t{uplink_kbps_} * acked_ / sent_);
  }
  uint32_t expected = expected_downlink();
  uint32_t got = std::min(downlink_packets_, expected);  // extra data cannot make the loss negative
  r.downlink_lossrate = (expected - got) * 100 / expected;
  r.downlink_bwe = static_cast<uint32_t>(uint64_t{100 - r.downlink_lossrate} * downlink_kbps_ / 100);
  uint32_t avg = (r.uplink_lossrate + r.downlink_lossrate) / 2;
  r.quality = grade(avg, r.uplink_jitter);
  r.state = state_;
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] uplink send:%u, ack:%u, downlink recv:%u", sent_, acked_,
             downlink_packets_);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ###################################");
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ## state      : %u", r.state);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ## quality    : %d", r.quality);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ## rtt        : %u ms", r.rtt);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ## uplink");
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ##    lossrate: %u %%", r.uplink_lossrate);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ##    jitter  : %u ms", r.uplink_jitter);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ##    bwe     : %u kbps", r.uplink_bwe);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ## downlink");
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ##    lossrate: %u %%", r.downlink_lossrate);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ##    jitter  : %u ms", r.downlink_jitter);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ##    bwe     : %u kbps", r.downlink_bwe);
  cindra_log(CINDRA_LOG_NOTICE, "[lastmile] ###################################");
  deliver(r);
}

void LastmileTest::deliver(const LastmileResult& result) {
  if (callback_) callback_(user_, result);
}

void LastmileTest::deliver_failure() {
  // The caller still hears of the run: nothing measured, the worst grade, state 0 (not run).
  LastmileResult r;
  r.uplink_lossrate = 100;
  r.downlink_lossrate = 100;
  r.quality = 5;
  r.state = 0;
  LastmileResultCallback cb = callback_;
  void* user = user_;
  if (!cb) return;
  // Delivered on the loop thread like every other result; the task holds no reference to the probe.
  if (engine_ && engine_->post([cb, user, r] { cb(user, r); }) == 0) return;
  cb(user, r);
}
