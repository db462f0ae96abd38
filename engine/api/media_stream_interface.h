/*
 * Models local and remote media as sources, tracks that share ownership of a source, and streams
 * that group tracks. Video frames go from DeliverFrame on the source straight to its sinks and do
 * not pass through a track, so a track's enabled flag does not stop them here; whoever must react
 * registers an observer. Sources and tracks use separate locks: the source keeps its lock while it
 * calls sinks, the track releases its own before it calls observers.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/api/video/video_frame.h"

namespace webrtc {

enum class MediaSourceState { kInitializing, kLive, kEnded, kMuted };

// A source of audio or video for local tracks. The media paths attach to it (issues of the media
// pipeline); here it only carries its state.
class MediaSourceInterface {
 public:
  virtual ~MediaSourceInterface() = default;
  // Plain sources count as live and local; a subclass overrides these to report otherwise.
  virtual MediaSourceState state() const { return MediaSourceState::kLive; }
  virtual bool remote() const { return false; }
};

class AudioSourceInterface : public MediaSourceInterface {
 public:
  // Playout volume of a remote source, 0..10.
  virtual void SetVolume(double volume) { volume_ = volume; }
  double volume() const { return volume_; }

 private:
  double volume_ = 1.0;
};

// Also the fan-out of its frames: a local source's capture reaches the send streams through it, a
// remote one's decoded frames reach the renderers. Thread-safe; a removed sink gets no frame after
// RemoveSink returns.
class VideoTrackSourceInterface : public MediaSourceInterface {
 public:
  virtual bool is_screencast() const { return false; }
  // Adding a sink twice has no effect, so it still gets each frame once, and null is ignored. The
  // source does not own the sink: remove it before destroying it.
  void AddSink(VideoSinkInterface* sink) {
    std::lock_guard<std::recursive_mutex> l(sinks_mu_);
    for (auto* s : sinks_)
      if (s == sink) return;
    if (sink) sinks_.push_back(sink);
  }
  void RemoveSink(VideoSinkInterface* sink) {
    // Waits for a delivery running on another thread. Do not call this while holding a lock that
    // the sink's OnFrame needs, or the two threads deadlock.
    std::lock_guard<std::recursive_mutex> l(sinks_mu_);
    std::erase(sinks_, sink);
  }
  void DeliverFrame(const VideoFrame& frame) {
    std::lock_guard<std::recursive_mutex> l(sinks_mu_);
    // OnFrame may add or remove sinks on this thread, which would invalidate iterators into
    // sinks_, so the loop walks a copy. A sink added that way gets its first frame with the next
    // delivery.
    auto sinks = sinks_;
    for (auto* s : sinks) s->OnFrame(frame);
  }
  size_t sink_count() const {
    std::lock_guard<std::recursive_mutex> l(sinks_mu_);
    return sinks_.size();
  }

 private:
  // Recursive so that a sink can call back into this source from OnFrame without blocking itself.
  mutable std::recursive_mutex sinks_mu_;  // held while delivering
  std::vector<VideoSinkInterface*> sinks_;
};

class MediaStreamTrackInterface {
 public:
  enum TrackState { kLive, kEnded };
  static constexpr char kAudioKind[] = "audio";
  static constexpr char kVideoKind[] = "video";

  MediaStreamTrackInterface(std::string id) : id_(std::move(id)) {}
  virtual ~MediaStreamTrackInterface() = default;
  virtual std::string kind() const = 0;
  const std::string& id() const { return id_; }
  bool enabled() const {
    std::lock_guard<std::mutex> l(mu_);
    return enabled_;
  }
  // Setting the current value again notifies nobody. The return value is true in either case.
  bool set_enabled(bool enable) {
    std::vector<std::shared_ptr<EnabledObserver>> observers;
    {
      std::lock_guard<std::mutex> l(mu_);
      if (enabled_ == enable) return true;
      enabled_ = enable;
      // Locking the weak pointers skips observers that are gone and keeps the others alive until
      // the calls below are done.
      for (auto& w : observers_)
        if (auto o = w.lock()) observers.push_back(std::move(o));
    }
    // mu_ is not recursive, so an observer that called enabled() or set_enabled() would deadlock
    // if it ran under the lock.
    for (auto& o : observers) (*o)(enable);
    return true;
  }
  // Told of every change of `enabled`, outside the track's lock, for as long as the caller keeps
  // the observer.
  using EnabledObserver = std::function<void(bool enabled)>;
  // The list is weak, so the caller must keep its shared_ptr; a temporary passed here would expire
  // at once. The function must not be empty, since calling an empty std::function throws.
  void AddEnabledObserver(const std::shared_ptr<EnabledObserver>& observer) {
    std::lock_guard<std::mutex> l(mu_);
    // Expired entries are cleared on registration, which keeps the list from growing as observers
    // come and go.
    std::erase_if(observers_, [](const std::weak_ptr<EnabledObserver>& w) { return w.expired(); });
    observers_.push_back(observer);
  }
  TrackState state() const {
    std::lock_guard<std::mutex> l(mu_);
    return state_;
  }
  // Changes the state silently; observers hear about `enabled` alone.
  void set_state(TrackState s) {
    std::lock_guard<std::mutex> l(mu_);
    state_ = s;
  }

 private:
  std::string id_;
  mutable std::mutex mu_;
  bool enabled_ = true;
  TrackState state_ = kLive;
  std::vector<std::weak_ptr<EnabledObserver>> observers_;
};

class AudioTrackInterface : public MediaStreamTrackInterface {
 public:
  AudioTrackInterface(std::string id, std::shared_ptr<AudioSourceInterface> source)
      : MediaStreamTrackInterface(std::move(id)), source_(std::move(source)) {}
  std::string kind() const override { return kAudioKind; }
  // The source is fixed at construction and shared, so the track keeps it alive; copy the pointer
  // to hold it beyond the track.
  const std::shared_ptr<AudioSourceInterface>& GetSource() const { return source_; }

 private:
  std::shared_ptr<AudioSourceInterface> source_;
};

class VideoTrackInterface : public MediaStreamTrackInterface {
 public:
  VideoTrackInterface(std::string id, std::shared_ptr<VideoTrackSourceInterface> source)
      : MediaStreamTrackInterface(std::move(id)), source_(std::move(source)) {}
  std::string kind() const override { return kVideoKind; }
  const std::shared_ptr<VideoTrackSourceInterface>& GetSource() const { return source_; }

 private:
  std::shared_ptr<VideoTrackSourceInterface> source_;
};

// Has no lock, unlike tracks and video sources, so callers must not add tracks while another
// thread reads them.
class MediaStreamInterface {
 public:
  explicit MediaStreamInterface(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  // Returns a copy of the list, which later AddTrack calls do not change, though the tracks in it
  // are shared.
  std::vector<std::shared_ptr<AudioTrackInterface>> GetAudioTracks() const { return audio_; }
  std::vector<std::shared_ptr<VideoTrackInterface>> GetVideoTracks() const { return video_; }
  // Appends without looking for duplicates, so a track added twice is listed twice.
  void AddTrack(std::shared_ptr<AudioTrackInterface> t) { audio_.push_back(std::move(t)); }
  void AddTrack(std::shared_ptr<VideoTrackInterface> t) { video_.push_back(std::move(t)); }

 private:
  std::string id_;
  std::vector<std::shared_ptr<AudioTrackInterface>> audio_;
  std::vector<std::shared_ptr<VideoTrackInterface>> video_;
};

}  // namespace webrtc
