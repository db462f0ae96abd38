#pragma once

#include <cstdint>

// Status codes of the video codec sessions (the numbering callers of the platform expect).
namespace platform::media {

constexpr int32_t kVTNoErr = 0;
constexpr int32_t kVTPropertyNotSupportedErr = -12900;
constexpr int32_t kVTPropertyReadOnlyErr = -12901;
constexpr int32_t kVTParameterErr = -12902;
constexpr int32_t kVTInvalidSessionErr = -12903;
constexpr int32_t kVTAllocationFailedErr = -12904;
constexpr int32_t kVTCouldNotFindVideoDecoderErr = -12906;
constexpr int32_t kVTCouldNotFindVideoEncoderErr = -12908;
constexpr int32_t kVTVideoDecoderBadDataErr = -12909;
constexpr int32_t kVTVideoDecoderUnsupportedDataFormatErr = -12910;
constexpr int32_t kVTVideoDecoderMalfunctionErr = -12911;
constexpr int32_t kVTVideoEncoderMalfunctionErr = -12912;

// Info flags passed to the output callbacks.
constexpr uint32_t kVTEncodeInfo_Asynchronous = 1u << 0;
constexpr uint32_t kVTEncodeInfo_FrameDropped = 1u << 1;
constexpr uint32_t kVTDecodeInfo_Asynchronous = 1u << 0;
constexpr uint32_t kVTDecodeInfo_FrameDropped = 1u << 1;

// Decode flags.
constexpr uint32_t kVTDecodeFrame_EnableAsynchronousDecompression = 1u << 0;

}  // namespace platform::media
