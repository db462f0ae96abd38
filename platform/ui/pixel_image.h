#pragma once

#include <memory>

#include "platform/media/pixel_buffer.h"
#include "platform/ui/image.h"

namespace platform::ui {

// RGBA pixels of a YUV frame (BT.601, video range), mirrored horizontally when asked and then
// turned clockwise by `rotation` degrees (0, 90, 180, 270; others count as 0).
std::shared_ptr<Image> ImageFromPixelBuffer(const media::PixelBuffer& buffer, int rotation,
                                            bool mirrored);

}  // namespace platform::ui
