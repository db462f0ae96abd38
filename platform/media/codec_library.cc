#include "platform/media/codec_library.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace platform::media {

void QuietCodecLibraryLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

}  // namespace platform::media
