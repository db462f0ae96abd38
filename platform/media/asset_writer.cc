/*
 * Writes encoded tracks into an MPEG-4 file through libavformat. The order is Create, addInput for
 * each input, startWriting, startSessionAtSourceTime, append and finishWriting, which flushes and
 * closes the file on a thread of its own. One mutex guards the status, the tracks and the muxer,
 * so appending, finishing and cancelling exclude each other. A failure is kept in status and
 * error, and later appends are refused.
 */
#include "platform/media/asset_writer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/media/asset_writer_track.h"
#include "platform/media/codec_library.h"

namespace platform::media {

// Owns the format context and its open file. The destructor closes a file still open without
// writing a trailer, then frees the context.
struct AssetWriter::Muxer {
  AVFormatContext* format = nullptr;
  bool header_written = false;
  ~Muxer() {
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

AssetWriter::AssetWriter(std::string path) : path_(std::move(path)), muxer_(std::make_unique<Muxer>()) {}

AssetWriter::~AssetWriter() {
  if (finisher_.joinable()) {
    // The finisher thread holds a reference to the writer and may drop the last one, which runs
    // this destructor on that very thread. A thread cannot join itself.
    if (finisher_.get_id() == std::this_thread::get_id()) {
      finisher_.detach();  // the last reference went away in the completion
    } else {
      finisher_.join();
    }
  }
}

// Returns null on failure, with the reason in error if the caller gave one. The output file is
// created here, before any input is added, and an existing file is refused, not overwritten.
std::shared_ptr<AssetWriter> AssetWriter::Create(const std::string& path, const std::string& file_type,
                                                 std::string* error) {
  auto set_error = [&](const std::string& text) {
    if (error) *error = text;
    return nullptr;
  };
  if (file_type != kFileTypeMPEG4) return set_error("unsupported file type");
  if (path.empty()) return set_error("empty path");
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return set_error("a file exists at the path");
  QuietCodecLibraryLogs();
  std::shared_ptr<AssetWriter> writer(new AssetWriter(path));
  if (avformat_alloc_output_context2(&writer->muxer_->format, nullptr, "mp4", path.c_str()) < 0 ||
      !writer->muxer_->format) {
    return set_error("cannot set up the MPEG-4 muxer");
  }
  int rc = avio_open(&writer->muxer_->format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return set_error("cannot create the file: " + AvErrorText(rc));
  return writer;
}

AssetWriter::Status AssetWriter::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::string AssetWriter::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

// Inputs can be added only before writing starts, one for each media type. An input that has had
// an index stays refused even when its writer is gone.
bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const {
  if (!input) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_ != Status::kUnknown) return false;
  if (input->index_ >= 0 || !input->writer_.expired()) return false;
  for (const auto& i : inputs_) {
    if (i->media_type() == input->media_type()) return false;
  }
  return true;
}

void AssetWriter::addInput(const std::shared_ptr<AssetWriterInput>& input) {
  // Stands before the lock because canAddInput takes the same mutex, which is not recursive.
  if (!canAddInput(input)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> input_lock(input->mutex_);
  // A weak reference, since inputs_ holds the input strongly and a strong one back would keep both
  // alive for good.
  input->writer_ = weak_from_this();
  // The index is the position in both inputs_ and tracks_, which grow together; append finds the
  // track by it.
  input->index_ = int(inputs_.size());
  inputs_.push_back(input);
  tracks_.push_back(AssetWriterTrack::Create(*input));
}

// The caller holds mutex_. The file is left as it is.
void AssetWriter::fail(const std::string& reason) {
  status_ = Status::kFailed;
  error_ = reason;
}

bool AssetWriter::startWriting() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_ != Status::kUnknown) return false;
  if (tracks_.empty()) {
    fail("no input");
    return false;
  }
  std::string error;
  // libavformat needs its streams set up before the header is written, so the tracks are opened
  // first.
  for (auto& track : tracks_) {
    if (!track->Open(muxer_->format, &error)) {
      fail(error);
      return false;
    }
  }
  int rc = avformat_write_header(muxer_->format, nullptr);
  if (rc < 0) {
    fail("cannot write the file header: " + AvErrorText(rc));
    return false;
  }
  muxer_->header_written = true;
  status_ = Status::kWriting;
  return true;
}

void AssetWriter::startSessionAtSourceTime(MediaTime time) {
  std::lock_guard<std::mutex> lock(mutex_);
  session_started_ = true;
  // A time that is not numeric starts the session at 0.
  session_start_ = time.IsNumeric() ? time : MediaTime::Make(0, 1);
}

void AssetWriter::endSessionAtSourceTime(MediaTime time) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored unchecked: append applies the end only when it is numeric, so any other time means no
  // end.
  session_end_ = time;
}

// A sample refused for its time or for the state leaves the status alone; only a failed Encode
// ends the writing. Samples exactly at the start or the end of the session are accepted.
bool AssetWriter::append(AssetWriterInput& input, const AssetWriterSample& sample) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_ != Status::kWriting || !session_started_) return false;
  if (input.index_ < 0 || input.index_ >= int(tracks_.size())) return false;
  const MediaTime& pts = sample.presentation_time;
  if (!pts.IsNumeric()) return false;
  if (CompareMediaTime(pts, session_start_) < 0) return false;
  if (session_end_.IsNumeric() && CompareMediaTime(pts, session_end_) > 0) return false;
  // Relative to the session start, on the finer of the two time scales.
  int32_t scale = std::max(pts.timescale, session_start_.timescale);
  // With a start of 1/1 and a sample at 135000/90000 the scale is 90000, and 135000 - 90000 gives
  // 45000/90000, half a second.
  MediaTime a = pts.ConvertScale(scale), b = session_start_.ConvertScale(scale);
  MediaTime relative = MediaTime::Make(a.value - b.value, scale);
  std::string error;
  if (!tracks_[input.index_]->Encode(sample, relative, &error)) {
    fail(error);
    return false;
  }
  return true;
}

void AssetWriter::finishWriting(std::function<void()> completion) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread stays joinable after it has ended, so a later call returns here as well, and its
    // completion is not called.
    if (finisher_.joinable()) return;  // already finishing
    if (status_ != Status::kWriting) {
      if (status_ == Status::kUnknown) fail("finish before writing started");
    }
    // Keeps the writer alive until the thread is done, even if the caller lets go of it at once.
    auto self = shared_from_this();
    finisher_ = std::thread([self, completion = std::move(completion)] {
      self->finishNow();
      // Called without the mutex, so it may ask for status and error. It also runs after a failure
      // or a cancel, so it has to check the status.
      if (completion) completion();
    });
  }
}

void AssetWriter::finishNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Covers a cancel that came between finishWriting and this thread taking the mutex: the file is
  // already closed then.
  if (status_ != Status::kWriting) return;
  std::string error;
  for (auto& track : tracks_) {
    if (!track->Flush(&error)) {
      fail(error);
      break;
    }
  }
  // Runs even when a flush failed; the status check below keeps the flush error as the reason.
  int rc = av_write_trailer(muxer_->format);
  if (rc < 0 && status_ == Status::kWriting) fail("cannot finish the file: " + AvErrorText(rc));
  // Also sets pb to null, so that Muxer's destructor does not close the file again.
  avio_closep(&muxer_->format->pb);
  if (status_ == Status::kWriting) status_ = Status::kCompleted;
}

void AssetWriter::cancelWriting() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A completed file is kept. Since finishNow holds the mutex throughout, a cancel during it waits
  // and then finds the result; a failed writer can still be cancelled, which deletes its file.
  if (status_ == Status::kCompleted || status_ == Status::kCancelled) return;
  status_ = Status::kCancelled;
  if (muxer_->format && muxer_->format->pb) avio_closep(&muxer_->format->pb);
  // With an error code, remove reports a failure there and does not throw.
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

}  // namespace platform::media
