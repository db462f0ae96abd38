/*
 * Plays a video file in a loop as a live source. A start opens the reader on the global queue;
 * readNextBuffer then takes one sample, publishSampleBuffer times it onto frameQueue_, and the
 * fired step queues the next read and delivers the frame. When the reader completes, the file is
 * opened again. A stop only sets status_ to 2, which the next read notices. Queued steps hold the
 * object weakly and carry a pass number, so steps left from an earlier run end by themselves.
 */
#include "sdk/capture/RTCFileVideoCapturer.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <vector>

#include "sdk/util/RTCLogging.h"

namespace {

std::mutex g_bundleMutex;
// Overrides the directory in which files are looked up; while it is empty, the executable's own
// directory is used.
std::optional<std::string> g_bundlePath;

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  // readlink does not terminate the string, so one byte is kept back for the terminator added
  // below.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  return std::filesystem::path(path).parent_path().string();
}

// The zero-timescale time a (re)start begins from: the first sample goes out at once.
platform::media::MediaTime ZeroTimescaleTime() {
  platform::media::MediaTime t;
  t.value = 0;
  t.timescale = 0;
  return t;
}

}  // namespace

std::shared_ptr<RTCFileVideoCapturer> RTCFileVideoCapturer::create() {
  // The object must be owned by a shared_ptr, because the queued work reaches it through
  // weak_from_this().
  return std::shared_ptr<RTCFileVideoCapturer>(new RTCFileVideoCapturer());
}

RTCFileVideoCapturer::RTCFileVideoCapturer()
    : clock_(platform::dispatch::CurrentClock()),
      frameQueue_(platform::dispatch::DispatchQueue::CreateSerial("com.mirelrtc.capture.file.frames")) {}

RTCFileVideoCapturer::~RTCFileVideoCapturer() {
  stopCapture();
  std::shared_ptr<platform::dispatch::TimerSource> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock but cancelled after it, so that Cancel() does not run with mutex_
    // held.
    timer = std::move(timer_);
  }
  if (timer) timer->Cancel();
}

std::string RTCFileVideoCapturer::mainBundlePath() {
  std::lock_guard<std::mutex> lock(g_bundleMutex);
  return g_bundlePath ? *g_bundlePath : ExecutableDirectory();
}

void RTCFileVideoCapturer::setMainBundlePath(std::optional<std::string> path) {
  std::lock_guard<std::mutex> lock(g_bundleMutex);
  g_bundlePath = std::move(path);
}

platform::Error RTCFileVideoCapturer::makeError(int code, const std::string& text) {
  platform::Error error;
  error.domain = kErrorDomain;
  error.code = code;
  error.userInfo["NSUnderlyingError"] = text;
  return error;
}

// Splits the name at its dots and looks it up only when that gives two parts with a non-empty
// first: "clip.mp4" is looked for in the bundle directory, "my.clip.mp4" gives three parts and
// "clip" one, so neither is. The disk check runs before mutex_ is taken.
void RTCFileVideoCapturer::setupFileName(const std::string& fileName) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    size_t dot = fileName.find('.', begin);
    parts.push_back(fileName.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
    if (dot == std::string::npos) break;
    begin = dot + 1;
  }
  std::optional<std::string> url;
  if (parts.size() == 2 && !parts[0].empty()) {
    std::filesystem::path candidate = std::filesystem::path(mainBundlePath()) / (parts[0] + "." + parts[1]);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) url = candidate.string();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  fileName_ = fileName;
  if (url) {
    lastPresentationTime_ = ZeroTimescaleTime();
    fileURL_ = url;
  }
}

std::string RTCFileVideoCapturer::fileName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileName_;
}

std::optional<std::string> RTCFileVideoCapturer::fileURL() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileURL_;
}

void RTCFileVideoCapturer::didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) {
  // The media delegate is a virtual base of the video delegate, so a dynamic cast is needed to get
  // down to it. A delegate of another kind is ignored, and the stored reference is weak because
  // the controller owns its capturer.
  auto videoDelegate = std::dynamic_pointer_cast<MirelVideoCapturerDelegate>(delegate);
  if (!videoDelegate) return;
  std::lock_guard<std::mutex> lock(mutex_);
  captureDelegate_ = videoDelegate;
}

MirelVideoCapturer::CaptureSize RTCFileVideoCapturer::resolution() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resolution_;
}
void RTCFileVideoCapturer::setResolution(CaptureSize resolution) {
  std::lock_guard<std::mutex> lock(mutex_);
  resolution_ = resolution;
}
MirelVideoCapturer::CaptureSize RTCFileVideoCapturer::outputCropSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputCropSize_;
}
void RTCFileVideoCapturer::setOutputCropSize(CaptureSize size) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputCropSize_ = size;
}

// The error block may run on the caller's thread, when the capturer is already started, or on the
// global queue for a missing or unreadable file.
void RTCFileVideoCapturer::startCapturingWithErrorBlock(ErrorBlock errorBlock) {
  int expected = status_.load();
  do {
    if (expected == 1) {
      if (errorBlock) errorBlock(makeError(kErrorAlreadyStarted, "Capturer has been started."));
      return;
    }
  } while (!status_.compare_exchange_weak(expected, 1));
  std::weak_ptr<RTCFileVideoCapturer> weak = weak_from_this();
  platform::dispatch::DispatchQueue::Global()->Async([weak, errorBlock] {
    auto self = weak.lock();
    if (!self) return;
    auto url = self->fileURL();
    if (!url) {
      if (errorBlock) {
        errorBlock(makeError(kErrorFileNotFound, "File " + self->fileName() + " not found in bundle"));
      }
      return;
    }
    self->setupReader(errorBlock);
  });
}

void RTCFileVideoCapturer::stopCapture() {
  status_ = 2;
  RTCLogInfo("File capturer stopped.");
}

void RTCFileVideoCapturer::setupReader(const ErrorBlock& errorBlock) {
  auto url = fileURL();
  std::string error;
  // The file is opened without the lock, so a slow open does not block the getters or the frame
  // path.
  auto reader = url ? platform::media::CaptureFileReader::Open(*url, &error) : nullptr;
  if (!reader) {
    RTCLogError("File capturer cannot read %s: %s", fileName().c_str(), error.c_str());
    if (errorBlock) errorBlock(makeError(-1, error));
    return;
  }
  uint64_t pass;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_ = std::move(reader);
    lastPresentationTime_ = ZeroTimescaleTime();
    // A new number retires any read still queued from the previous run.
    pass = ++pass_;
  }
  RTCLogInfo("File capturer started reading");
  readNextBuffer(pass);
}

void RTCFileVideoCapturer::readNextBuffer(uint64_t pass) {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested before the stop flag: after a quick stop and start, a read of pass 1 must neither
    // cancel the reader of pass 2 nor take samples from it.
    if (!reader_ || pass != pass_) return;
    if (status_ == 2) {
      reader_->cancelReading();
      reader_.reset();
      return;
    }
    const auto readerStatus = reader_->status();
    if (readerStatus == platform::media::CaptureFileReader::Status::kCompleted) {
      reader_.reset();
      // setupReader locks mutex_ itself, and std::mutex is not recursive, so the lock has to go
      // first.
      lock.unlock();
      setupReader(nullptr);  // the file plays again from its start
      return;
    }
    if (readerStatus != platform::media::CaptureFileReader::Status::kReading) {
      reader_.reset();
      return;
    }
    auto sample = reader_->copyNextSampleBuffer();
    // An empty or unusable sample is skipped, and the next turn looks at the stop flag and reader
    // status again, which is how the end of the file is found.
    if (!sample || !sample->IsUsable()) continue;
    lock.unlock();
    publishSampleBuffer(std::move(sample), pass);
    return;
  }
}

void RTCFileVideoCapturer::publishSampleBuffer(std::shared_ptr<platform::media::CaptureSampleBuffer> sample,
                                               uint64_t pass) {
  double delay = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lastPresentationTime_.IsValid()) {
      // The wait is the gap between neighbouring presentation times: samples at 1.00 s and 1.04 s
      // give 0.04 s, or 40,000,000 ns. A negative gap counts as zero.
      delay = sample->presentation_time.Seconds() - lastPresentationTime_.Seconds();
    }
    lastPresentationTime_ = sample->presentation_time;
  }
  const auto wait = std::chrono::nanoseconds(delay > 0 ? static_cast<int64_t>(std::llround(delay * 1e9)) : 0);
  std::weak_ptr<RTCFileVideoCapturer> weak = weak_from_this();
  auto fire = [weak, sample, pass]() mutable {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::dispatch::TimerSource> fired;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // Empties timer_ so that the one-shot timer is released once it has fired; on the direct
      // path there is normally none.
      fired = std::move(self->timer_);
    }
    if (fired) fired->Cancel();
    auto image = sample->image_buffer;
    sample.reset();
    // Queued before delivery, so that reading the next sample does not wait for the delegate's
    // whole chain to finish.
    platform::dispatch::DispatchQueue::Global()->Async([weak, pass] {
      if (auto s = weak.lock()) s->readNextBuffer(pass);
    });
    if (!image) return;
    // Stamped with the clock at delivery, since the file's own times start over at every loop.
    const auto now = platform::media::MediaTime::Make(self->clock_->Now().count(), 1000000000);
    auto frame = RtcVideoFrame::frameWithPixelBuffer(std::move(image), now);
    std::shared_ptr<MirelVideoCapturerDelegate> delegate;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // The delegate is locked into a strong reference and called after mutex_ is released, so it
      // may call back into the getters.
      delegate = self->captureDelegate_.lock();
    }
    if (delegate) delegate->capturer(self.get(), frame);
  };
  if (wait.count() == 0) {
    frameQueue_->Async(std::move(fire));  // due at once
    return;
  }
  auto timer = platform::dispatch::TimerSource::Create(frameQueue_);
  timer->SetTimer(wait, platform::dispatch::Duration(0));
  timer->SetEventHandler(std::move(fire));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before Resume(), so that the handler finds the timer there even if it fires
    // immediately.
    timer_ = timer;
  }
  timer->Resume();
}
