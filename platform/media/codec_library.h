#pragma once

namespace platform::media {

// Keeps the codec library's own console chatter to errors; called by every session.
void QuietCodecLibraryLogs();

}  // namespace platform::media
