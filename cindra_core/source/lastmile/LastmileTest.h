#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cindra_core/source/event/event_engine.h"
#include "cindra_core/source/lastmile/lastmile_result.h"

struct event;

// One last-mile probe run: sends a train of UDP probes at the uplink rate for 2 s, counts the
// server's acknowledgements and downlink data, and 8 s after the start reports once through the
// result callback. start_test/stop_test run on the caller's thread; everything else, the result
// callback included, on the engine's loop thread.
class LastmileTest {
 public:
  LastmileTest(std::shared_ptr<EventEngine> engine, uint32_t uplink_kbps, uint32_t downlink_kbps, uint64_t token,
               void* user);
  ~LastmileTest();

  void set_callback(LastmileResultCallback cb) { callback_ = cb; }
  void start_test(const std::string& host, int32_t port);
  void stop_test();

  // Quality grade of the result table: by the average loss, then raised by the uplink jitter.
  static uint32_t grade(uint32_t average_loss, uint32_t uplink_jitter);

  uint32_t uplink_kbps() const { return uplink_kbps_; }
  uint32_t packets_per_tick() const { return packets_per_tick_; }
  uint32_t total_packets() const { return total_packets_; }
  uint32_t payload_size() const { return payload_size_; }
  uint32_t expected_downlink() const { return window_ / 1000 * downlink_rate_; }

  struct Sample {
    uint32_t ackts, sendts, received;
  };
  // Mean of (received - ackts) mod 2^16 and the 95th-percentile jitters, as the report computes them.
  static uint32_t mean_rtt(const std::vector<Sample>& samples);
  static void jitters(const std::vector<Sample>& samples, uint32_t* up, uint32_t* down);

 private:
  static void on_read_event(int fd, short events, void* arg);
  void on_data(int fd);
  void on_probe_timer();
  void on_timeout();
  void send_probe();
  void report();
  void deliver(const LastmileResult& result);
  void deliver_failure();

  std::shared_ptr<EventEngine> engine_;
  std::unique_ptr<TimerBase> probe_timer_;
  std::unique_ptr<TimerBase> timeout_timer_;
  uint32_t uplink_kbps_;
  uint32_t downlink_kbps_;
  uint32_t packets_per_tick_;
  uint64_t token_;
  uint32_t window_ = 2000;
  uint32_t tick_ = 20;
  uint32_t total_packets_;
  uint32_t payload_size_;
  std::mutex mutex_;
  bool reported_ = false;  // under mutex_
  uint32_t state_ = 3;
  uint16_t sent_ = 0;
  uint16_t acked_ = 0;
  uint32_t downlink_bytes_ = 0;
  uint32_t downlink_packets_ = 0;
  uint32_t downlink_rate_;
  std::vector<Sample> samples_;
  std::vector<uint8_t> recv_buf_;
  std::vector<uint8_t> send_buf_;
  void* user_;
  event* read_event_ = nullptr;
  int socket_ = -1;
  sockaddr_in server_{};
  LastmileResultCallback callback_ = nullptr;
};
