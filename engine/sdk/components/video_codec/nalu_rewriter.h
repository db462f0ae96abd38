#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/sample_buffer.h"

// Conversions between the codec sessions' AVCC samples (4-byte length prefixes, parameter
// sets in the format description) and the RTP path's Annex B frames. Free functions, no state.
namespace webrtc {

// Annex B from a sample: on a key frame SPS and PPS first, then `sei` (complete SEI NAL units
// with their start codes, inserted verbatim when `sei_length` >= 1), then every NAL unit.
bool H264CMSampleToAnnexBBuffer(const platform::media::SampleBuffer& sample, bool is_keyframe,
                                const uint8_t* sei, int32_t sei_length,
                                std::vector<uint8_t>* annexb_buffer);

// A sample over the NAL units of `annexb` that follow its SPS and PPS (when present).
bool H264AnnexBBufferToCMSampleBuffer(
    const uint8_t* annexb, size_t length,
    std::shared_ptr<const platform::media::VideoFormatDescription> format,
    std::shared_ptr<platform::media::SampleBuffer>* out_sample);

// The format description of the SPS and PPS of `annexb`; nullptr when it has none.
std::shared_ptr<const platform::media::VideoFormatDescription> CreateH264FormatDescription(
    const uint8_t* annexb, size_t length);

// The same for H.265: on a key frame VPS, SPS and PPS first, then `sei`, then every NAL unit.
bool H265CMSampleToAnnexBBuffer(const platform::media::SampleBuffer& sample, bool is_keyframe,
                                const uint8_t* sei, int32_t sei_length,
                                std::vector<uint8_t>* annexb_buffer);

// A sample over the NAL units of `annexb` after its VPS, SPS and PPS (every unit when it has no
// VPS).
bool H265AnnexBBufferToCMSampleBuffer(
    const uint8_t* annexb, size_t length,
    std::shared_ptr<const platform::media::VideoFormatDescription> format,
    std::shared_ptr<platform::media::SampleBuffer>* out_sample);

// The format description of the VPS and the two NAL units after it (SPS, PPS); nullptr when
// `annexb` has no VPS or they are missing.
std::shared_ptr<const platform::media::VideoFormatDescription> CreateH265FormatDescription(
    const uint8_t* annexb, size_t length);

// H.263 has no parameter sets and no start-code rewriting: the sample's bytes as they are, and a
// sample over a copy of the bytes.
bool H263CMSampleToBuffer(const platform::media::SampleBuffer& sample, bool is_keyframe,
                          std::vector<uint8_t>* buffer);
bool H263BufferToCMSampleBuffer(const uint8_t* data, size_t length,
                                std::shared_ptr<const platform::media::VideoFormatDescription> format,
                                std::shared_ptr<platform::media::SampleBuffer>* out_sample);

}  // namespace webrtc
