#pragma once

#include <memory>

#include "platform/media/block_buffer.h"
#include "platform/media/media_time.h"
#include "platform/media/video_format_description.h"

namespace platform::media {

// One compressed video sample: its bytes, its format and timing, and the "not sync"
// attachment that marks a frame other decoders cannot start from.
struct SampleBuffer {
  std::shared_ptr<const VideoFormatDescription> format;
  std::shared_ptr<BlockBuffer> data;
  MediaTime presentation_time;
  MediaTime decode_time;
  bool not_sync = false;

  static std::shared_ptr<SampleBuffer> Create(std::shared_ptr<const VideoFormatDescription> format,
                                              std::shared_ptr<BlockBuffer> data) {
    if (!format || !data) return nullptr;
    auto s = std::make_shared<SampleBuffer>();
    s->format = std::move(format);
    s->data = std::move(data);
    return s;
  }
};

}  // namespace platform::media
