/*
 * Connection callbacks are overloads that turn each event into a string in one list and wake any
 * waiter, so a test can block on a state and later check the order of events. CaptureLoop pushes
 * camera frames into video sources and CounterRenderer reads the counter back from the frames that
 * come out, which ties a rendered frame to a captured one. Stats, FindSsrcReport and Value form a
 * chain from a connection to one number in its report. Prominence works on plain audio samples and
 * shares no state with the rest.
 */
#pragma once

// What the peer-connection media tests share: a delegate that records the events, a renderer that
// reads the synthetic camera's frame counter, a capture loop, the legacy-report lookups and a tone
// detector.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"
#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "platform/media/synthetic_camera.h"

namespace pc_media_test {

struct Delegate : MCloudRTCPeerConnectionDelegate {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> events;  // "signaling:N", "ice:N", "connection:N", "receiving:audio|video"
  std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>> receiving;
  MCloudRTCPeerConnectionState state = MCloudRTCPeerConnectionStateNew;

  // Takes mu itself, and std::mutex is not recursive, so a caller that holds mu must release it
  // first.
  void Add(std::string e) {
    std::lock_guard<std::mutex> l(mu);
    events.push_back(std::move(e));
    cv.notify_all();
  }
  void peerConnection(MCloudRTCPeerConnection*, MCloudRTCSignalingState s) override {
    Add("signaling:" + std::to_string(s));
  }
  void peerConnection(MCloudRTCPeerConnection*, MCloudRTCIceConnectionState s) override {
    Add("ice:" + std::to_string(s));
  }
  void peerConnection(MCloudRTCPeerConnection*, MCloudRTCPeerConnectionState s) override {
    {
      // The state is stored in a scope of its own because Add locks the same mutex. Storing it
      // before Add notifies matters too: a waiter woken by Add then finds the new state.
      std::lock_guard<std::mutex> l(mu);
      state = s;
    }
    Add("connection:" + std::to_string(s));
  }
  void peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCRtpTransceiver> t) override {
    {
      // Stored before the event is announced, so whoever finds a "receiving:" event in the list
      // also finds its transceiver here.
      std::lock_guard<std::mutex> l(mu);
      receiving.push_back(t);
    }
    Add(std::string("receiving:") + (t->mediaType() == MCloudRTCRtpMediaTypeAudio ? "audio" : "video"));
  }
  bool WaitConnected() {
    std::unique_lock<std::mutex> l(mu);
    // The predicate is tested before the first wait, so a connection that is already up returns at
    // once. It looks at the current state only: one that was connected and has moved on counts as
    // not connected. Returns false after 20 seconds.
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return state == MCloudRTCPeerConnectionStateConnected; });
  }
  // Position of the first event equal to `e`, or -1.
  int IndexOf(const std::string& e) {
    std::lock_guard<std::mutex> l(mu);
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == e) return static_cast<int>(i);
    // -1 is smaller than each real position, so a test that an event came before another must also
    // check that the first one is present.
    return -1;
  }
};

// The fields are atomic so that a test can poll them while frames arrive on another thread. Each
// is atomic by itself; width and height read together may come from two different setSize calls.
class CounterRenderer : public MCloudRTCVideoRenderer {
 public:
  void setSize(int w, int h) override {
    width = w;
    height = h;
  }
  void renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& f) override {
    if (!f || !f->buffer || !f->buffer->pixelBuffer()) return;
    // A frame whose counter can't be read still counts in frames and leaves last_counter as it
    // was. The counter is stored before frames goes up, so a reader that sees the new count sees
    // this counter or a later one.
    if (auto c = platform::media::SyntheticCamera::ReadCounter(*f->buffer->pixelBuffer())) last_counter = *c;
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<uint32_t> last_counter{0};
  std::atomic<int> width{0}, height{0};
};

// Feeds synthetic camera frames into the sources at about 30 fps until destroyed.
class CaptureLoop {
 public:
  // The lambda copies the vector, so the thread shares ownership of the sources until it ends.
  CaptureLoop(std::vector<std::shared_ptr<MCloudRTCVideoSource>> sources, int width, int height)
      : thread_([this, sources, width, height] {
          auto camera = platform::media::SyntheticCamera::Create(width, height);
          EXPECT_TRUE(camera) << "no camera of " << width << "x" << height;
          // Without a camera the loop ends at once and no frame is delivered; the check above has
          // already recorded the failure.
          while (!stop_ && camera) {
            MCloudRTCVideoFrame f;
            f.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(camera->NextFrame());
            f.timeStampNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            // Each source gets the same frame, so they share one pixel buffer and one time stamp.
            for (auto& s : sources) s->capturer(nullptr, f);
            // The pause comes on top of the time spent making and delivering the frame, so the
            // rate stays below 1000 / 33 = 30.3 fps.
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
          }
        }) {}
  ~CaptureLoop() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Must stay declared before thread_: members are initialised in this order, and the new thread
  // reads stop_ straight away.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Turns the asynchronous call into a blocking one. The callback refers to the local promise, which
// stays alive because get() returns only after the value is set. Don't call it on the thread that
// has to run the callback, since that thread would wait for itself.
inline std::vector<MCloudRTCLegacyStatsReport> Stats(MCloudRTCPeerConnection& pc) {
  std::promise<std::vector<MCloudRTCLegacyStatsReport>> p;
  pc.statsForTrack(nullptr, MCloudRTCStatsOutputLevelDebug,
                   [&](std::vector<MCloudRTCLegacyStatsReport> r) { p.set_value(std::move(r)); });
  return p.get_future().get();
}

// The "ssrc" report of one direction ("send" or "recv") and media type, or null.
inline const MCloudRTCLegacyStatsReport* FindSsrcReport(const std::vector<MCloudRTCLegacyStatsReport>& reports,
                                                        const std::string& direction, const std::string& media) {
  for (const auto& r : reports) {
    // Both texts are matched anywhere in the id, so an id such as "ssrc_123_send" fits "send". The
    // first report that also has the right mediaType wins, and the pointer returned is valid only
    // while the list is unchanged.
    if (r.type != "ssrc" || r.reportId.find("ssrc") == std::string::npos ||
        r.reportId.find(direction) == std::string::npos)
      continue;
    auto it = r.values.find("mediaType");
    if (it != r.values.end() && it->second == media) return &r;
  }
  return nullptr;
}
// The pointer would outlive a temporary list.
const MCloudRTCLegacyStatsReport* FindSsrcReport(std::vector<MCloudRTCLegacyStatsReport>&&, const std::string&,
                                                 const std::string&) = delete;

// A null report, a missing name and text that is not a number all give 0, so the result of
// FindSsrcReport can be passed in unchecked, but a 0 does not tell these cases from a real zero.
inline double Value(const MCloudRTCLegacyStatsReport* r, const std::string& name) {
  if (!r) return 0;
  auto it = r->values.find(name);
  return it == r->values.end() ? 0 : std::atof(it->second.c_str());
}

// How far the power at `hz` stands out of the mean power of 50..4000 Hz in the block.
inline double Prominence(const std::vector<int16_t>& s, size_t start, size_t n, int rate, double hz) {
  // Correlates the block with a cosine and a sine at f, so the phase of the tone does not matter.
  // A sine of amplitude A that fits the block in whole periods gives about A * A * n / 2. The
  // caller must ensure that start + n is within s.
  auto power = [&](double f) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      re += s[start + i] * std::cos(2 * M_PI * f * i / rate);
      im += s[start + i] * std::sin(2 * M_PI * f * i / rate);
    }
    return 2 * (re * re + im * im) / n;
  };
  double total = 0;
  int count = 0;
  // Visits 396 frequencies, 10 Hz apart. With n = 4800 at 48000 Hz a pure 440 Hz tone falls on one
  // of them and nearly vanishes at the others, so the result is close to 396; a flat spectrum
  // gives about 1.
  for (double f = 50; f <= 4000; f += 10, ++count) total += power(f);
  // A silent block has no mean to divide by and gives 0.
  return total > 0 ? power(hz) / (total / count) : 0;
}

}  // namespace pc_media_test
