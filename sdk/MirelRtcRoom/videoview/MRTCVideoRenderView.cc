#include "sdk/MirelRtcRoom/videoview/MRTCVideoRenderView.h"

#include <cstring>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"

std::shared_ptr<MRTCVideoRenderView> MRTCVideoRenderView::create() {
  auto view = std::shared_ptr<MRTCVideoRenderView>(new MRTCVideoRenderView());
  std::weak_ptr<MRTCVideoRenderView> weak = view;
  view->tick_ = platform::ui::DisplayLink::shared().add([weak] {
    if (auto v = weak.lock()) v->displayTick();
  });
  return view;
}

MRTCVideoRenderView::~MRTCVideoRenderView() { platform::ui::DisplayLink::shared().remove(tick_); }

void MRTCVideoRenderView::setSize(int width, int height) {
  std::weak_ptr<MRTCVideoRenderView> weak =
      std::static_pointer_cast<MRTCVideoRenderView>(shared_from_this());
  platform::dispatch::DispatchQueue::Main()->Async([weak, width, height] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate_.lock()) d->videoViewDidChangeVideoSize(*self, width, height);
  });
}

void MRTCVideoRenderView::renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& frame) {
  if (!frame) {
    // No frame: the view shows nothing until the next one, whose first frame is a first again.
    firstFrameQueued_ = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.reset();
    }
    std::weak_ptr<MRTCVideoRenderView> weak = std::static_pointer_cast<MRTCVideoRenderView>(shared_from_this());
    auto clear = [weak] {
      if (auto self = weak.lock()) self->clearShown();
    };
    if (platform::dispatch::RunLoop::isMainThread()) {
      clear();
    } else {
      platform::dispatch::DispatchQueue::Main()->Async(clear);
    }
    return;
  }
  if (!frame->buffer || !frame->buffer->pixelBuffer()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = frame;
  }
  // The first frame is drawn as soon as the main thread is free, not a whole display-link period
  // later; the rest follow the display link.
  if (firstFrameQueued_.exchange(true)) return;
  auto self = std::static_pointer_cast<MRTCVideoRenderView>(weak_from_this().lock());
  if (!self) return;  // going away
  std::weak_ptr<MRTCVideoRenderView> weak = self;
  platform::dispatch::DispatchQueue::Main()->Async([weak] {
    if (auto self = weak.lock()) self->displayTick();
  });
}

void MRTCVideoRenderView::clearShown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_) return;  // a newer frame came meanwhile
  }
  current_.reset();
  drewAny_ = false;
  flush();
}

void MRTCVideoRenderView::displayTick() {
  std::shared_ptr<MCloudRTCVideoFrame> frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame = pending_;
  }
  if (!frame || (drewAny_ && frame->timeStampNs == lastTimeStampNs_)) return;
  if (bounds().isEmpty()) return;  // kept pending until the view has a size
  drewAny_ = true;
  lastTimeStampNs_ = frame->timeStampNs;
  auto delegate = delegate_.lock();
  auto keep = shared_from_this();
  if (delegate) {
    if (auto replaced = delegate->videoViewFramePreRender(*this, frame)) frame = replaced;
  }
  current_ = frame;
  if (frame->buffer) enqueue(frame->buffer->pixelBuffer());
  setTransform(static_cast<int>(frame->rotation), false);
  if (delegate) delegate->videoViewFrameRendered(*this, frame);
}

void MRTCVideoRenderView::snapshot(
    const std::function<void(std::shared_ptr<platform::media::PixelBuffer>, int)>& completion) {
  if (!completion) return;
  auto copy = MRTCCopyPixelBuffer(currentPixelBuffer());
  completion(copy, copy ? 0 : 512);
}

std::shared_ptr<platform::media::PixelBuffer> MRTCCopyPixelBuffer(
    const std::shared_ptr<platform::media::PixelBuffer>& buffer) {
  if (!buffer) return nullptr;
  auto copy = platform::media::PixelBuffer::Create(buffer->format(), buffer->width(), buffer->height());
  if (!copy) return nullptr;
  for (size_t p = 0; p < buffer->planeCount(); ++p) {
    std::memcpy(copy->planeData(p), buffer->planeData(p),
                static_cast<size_t>(buffer->planeStride(p)) * buffer->planeHeight(p));
  }
  return copy;
}
