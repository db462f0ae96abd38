#pragma once

#include <cstdint>
#include <memory>

namespace platform::media {
class PixelBuffer;
}

// The application's external renderer of remote video (set with the facade's setRenderDelegate).
// Called for each remote frame on the engine's rendering thread.
class MirelRtcApiRenderDelegate {
 public:
  // The four-character code 'BGRA' passed as the format.
  static constexpr uint32_t kPixelFormatBGRA = 0x42475241;

  virtual ~MirelRtcApiRenderDelegate() = default;
  // A buffer of that size and format for the SDK to fill, or null to skip the frame. stride is 0.
  virtual std::shared_ptr<platform::media::PixelBuffer> onCreateInputBufferWithWidth(
      int width, int height, int stride, uint32_t format, int64_t userID) = 0;
  // The filled buffer is ready.
  virtual void onPixelBufferCopyed(const std::shared_ptr<platform::media::PixelBuffer>& buffer,
                                   int64_t userID) = 0;
  virtual void onVideoSizeChange(int width, int height, int64_t userID) {}
};
