#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/asset_writer_input.h"
#include "platform/media/media_time.h"

namespace platform::media {

class AssetWriterTrack;

// Writes an MPEG-4 file from uncompressed samples: each input encodes its track (libx264 for
// H.264, the codec library's AAC encoder) and the packets are interleaved into the file.
// Thread-safe: appends, the status query and the finish may come from different threads.
// The finish runs on a thread of its own and calls its completion there.
class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
 public:
  enum class Status : int { kUnknown = 0, kWriting = 1, kCompleted = 2, kFailed = 3, kCancelled = 4 };

  static constexpr const char* kFileTypeMPEG4 = "mp4";

  // Opens `path` for writing; nullptr (with a reason in `error`) when the file exists already,
  // the type is not MPEG-4 or the file cannot be created.
  static std::shared_ptr<AssetWriter> Create(const std::string& path, const std::string& file_type,
                                             std::string* error);
  ~AssetWriter();

  const std::string& path() const { return path_; }
  Status status() const;
  std::string error() const;

  // Inputs can be added before startWriting, one of each media type.
  bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
  void addInput(const std::shared_ptr<AssetWriterInput>& input);

  // Opens the encoders and writes the file header; false (status failed) when that fails or no
  // input was added.
  bool startWriting();
  // Samples before the start time are dropped and times are written relative to it.
  void startSessionAtSourceTime(MediaTime time);
  // Samples after the end time are dropped.
  void endSessionAtSourceTime(MediaTime time);
  // Flushes the encoders and closes the file on a thread of its own, then calls `completion`
  // there (status completed or failed).
  void finishWriting(std::function<void()> completion);
  // Stops writing and removes the file.
  void cancelWriting();

 private:
  friend class AssetWriterInput;
  struct Muxer;

  explicit AssetWriter(std::string path);
  bool append(AssetWriterInput& input, const AssetWriterSample& sample);
  void fail(const std::string& reason);  // mutex_ held
  void finishNow();

  const std::string path_;
  mutable std::mutex mutex_;
  Status status_ = Status::kUnknown;
  std::string error_;
  std::unique_ptr<Muxer> muxer_;
  std::vector<std::shared_ptr<AssetWriterInput>> inputs_;
  std::vector<std::unique_ptr<AssetWriterTrack>> tracks_;
  bool session_started_ = false;
  MediaTime session_start_;
  MediaTime session_end_;
  std::thread finisher_;
};

}  // namespace platform::media
