/*
 * Feeds video frames one at a time into an asset writer and hands the finished file to the photo
 * album. Appends and stops are posted to one serial queue, so a stop runs after the appends posted
 * before it. The writer, its input, the path and canWrite_ are shared under mutex_; queued blocks
 * copy the pointers under it and append or finish outside it. Blocks hold the manager weakly, so
 * waiting work does not keep it alive.
 */
#include "sdk/capture/AVAssetWriteManager.h"

#include "platform/foundation/directories.h"
#include "sdk/util/RTCLogging.h"

std::shared_ptr<AVAssetWriteManager> AVAssetWriteManager::initWithURL(const std::string& path, int32_t width,
                                                                      int32_t height) {
  auto manager = std::shared_ptr<AVAssetWriteManager>(new AVAssetWriteManager(width, height));
  std::string error;
  auto writer = platform::media::AssetWriter::Create(path, platform::media::AssetWriter::kFileTypeMPEG4, &error);
  if (!writer) {
    RTCLogError("AssetWriter not created: %s", error.c_str());
    // The caller still gets a manager, only without a writer; appendSampleBuffer and stopWrite
    // find the null pointer and return.
    return manager;
  }
  auto input = platform::media::AssetWriterInput::CreateVideo(manager->videoCompressionSettings_);
  input->set_expects_media_data_in_real_time(true);
  if (writer->canAddInput(input)) {
    writer->addInput(input);
  } else {
    RTCLogError("AssetWriter videoInput append Failed");
  }
  std::lock_guard<std::mutex> lock(manager->mutex_);
  manager->assetWriter_ = std::move(writer);
  manager->assetWriterVideoInput_ = std::move(input);
  manager->videoUrl_ = path;
  return manager;
}

AVAssetWriteManager::AVAssetWriteManager(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      writeQueue_(platform::dispatch::DispatchQueue::CreateSerial("com.mirelrtc.assetwriter")) {
  auto& s = videoCompressionSettings_;
  s.width = width;
  s.height = height;
  // Integer arithmetic from left to right, in effect 1.8 times the pixel count: 1280x720 gives
  // 921600, then 1382400 after 3/2, then 1658880.
  s.average_bit_rate = width * height * 3 / 2 * 240 / 200;
  s.expected_frame_rate = 30;
  s.max_key_frame_interval = 30;
  s.rotation = 90;
}

AVAssetWriteManager::~AVAssetWriteManager() { destroyWrite(); }

bool AVAssetWriteManager::canWrite() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return canWrite_;
}

std::string AVAssetWriteManager::videoUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return videoUrl_;
}

std::string AVAssetWriteManager::savedPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return savedPath_;
}

void AVAssetWriteManager::appendSampleBuffer(std::shared_ptr<platform::media::PixelBuffer> buffer,
                                             platform::media::MediaTime time) {
  if (!buffer) return;
  auto sample = platform::media::AssetWriterSample::Video(std::move(buffer), time,
                                                          platform::media::MediaTime::Invalid());
  std::weak_ptr<AVAssetWriteManager> weak = weak_from_this();
  writeQueue_->Async([weak, sample = std::move(sample)] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::media::AssetWriter> writer;
    std::shared_ptr<platform::media::AssetWriterInput> input;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      writer = self->assetWriter_;
      input = self->assetWriterVideoInput_;
      if (!writer || !input) return;
      // canWrite_ also marks that the session has begun. The session must start at the first
      // sample's own time, or the file would open with a gap up to it. If the start fails the flag
      // stays false, so the next append tries again.
      if (!self->canWrite_) {
        if (!writer->startWriting()) {
          RTCLogError("AssetWriter start failed: %s", writer->error().c_str());
          return;
        }
        writer->startSessionAtSourceTime(sample.presentation_time);
        self->canWrite_ = true;
      }
    }
    // A frame that comes while the input is busy is dropped; waiting here would hold up the queue.
    if (!input->isReadyForMoreMediaData()) return;
    if (!input->appendSampleBuffer(sample)) {
      RTCLogError("AssetWriter append failed: %s", writer->error().c_str());
      self->stopWrite();
      self->destroyWrite();
    }
  });
}

void AVAssetWriteManager::stopWrite() {
  std::weak_ptr<AVAssetWriteManager> weak = weak_from_this();
  writeQueue_->Async([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::media::AssetWriter> writer;
    std::string url;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      writer = self->assetWriter_;
      url = self->videoUrl_;
    }
    if (!writer || writer->status() != platform::media::AssetWriter::Status::kWriting) return;
    // The callback owns the writer and a copy of the path, so destroyWrite may clear both members
    // meanwhile. The album copy is made even if the manager is gone; only savedPath_ is then left
    // unset.
    writer->finishWriting([weak, writer, url] {
      if (writer->status() != platform::media::AssetWriter::Status::kCompleted) return;
      const std::string saved = platform::foundation::saveVideoToPhotoAlbum(url);
      if (saved.empty()) RTCLogError("AssetWriter: the video was not saved to the album");
      if (auto self = weak.lock()) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->savedPath_ = saved;
      }
    });
  });
}

// Takes effect at once on the calling thread, not behind the queue: blocks still waiting then find
// no writer and return. savedPath_ is kept.
void AVAssetWriteManager::destroyWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  assetWriter_.reset();
  assetWriterVideoInput_.reset();
  videoUrl_.clear();
  canWrite_ = false;
}
