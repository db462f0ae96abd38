#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The canned descriptions of the pruned mode. The example addresses, ICE values and digest in them
// are always replaced by the synthesis before a text is used.

// printf into a 1024-byte buffer, or a buffer of the exact size when that is too small.
std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "640c1f" when `prefer_640c1f` and present, otherwise the smallest level in byte order; "" for none.
std::string select_h264_level(std::vector<std::string> levels, bool prefer_640c1f);

// `pub_order` holds the numeric mids of the local offer's video, audio and data sections.
int make_publisher_answer(bool has_video, bool has_audio, bool has_fec, const int32_t pub_order[3],
                          const std::string& level, const char* video_codec, int video_pt,
                          const char* audio_codec, int audio_pt, const std::string& mode, std::string* out);
int make_subscribe_offer(int64_t stream_count, bool has_video, bool has_audio, bool has_fec,
                         const std::string& level, const char* video_codec, int video_pt,
                         const char* audio_codec, int audio_pt, const std::string& mode, std::string* out);
int make_subscribe_answer(int64_t stream_count, bool has_video, bool has_audio, bool has_fec,
                          const std::string& level, const char* video_codec, int video_pt,
                          const char* audio_codec, int audio_pt, const std::string& mode, std::string* out);
