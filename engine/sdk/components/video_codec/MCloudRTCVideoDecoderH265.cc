/*
 * Supplies the H.265 parts of a decode flow that lives in the H.264 base class. The base's
 * decode() calls these overrides in order: SEI units go to the delegate, a format is sought in the
 * frame and logged, the bytes become a sample, and a failed submission is checked for a retry. The
 * class adds no state of its own, so session, callback and window rules are those of the base.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH265.h"

#include <cstring>

#include "engine/common_video/h265/h265_common.h"
#include "engine/rtc_base/logging.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

namespace vt = platform::media;

namespace {

constexpr uint8_t kTimestampSyncTag[16] = {0x54, 0x80, 0x83, 0x97, 0xF0, 0x23, 0x47, 0x4B,
                                           0xB7, 0xF7, 0x4F, 0x32, 0xB5, 0x4E, 0x06, 0xAC};
constexpr size_t kTimestampSyncSeiSize = 29;  // 2-byte header, type, size, tag, 8-byte time, trailing bits
constexpr uint8_t kPrefixSei = 39;

}  // namespace

std::shared_ptr<MCloudRTCVideoDecoderH265> MCloudRTCVideoDecoderH265::init() {
  // The shared_ptr also sets up the base's weak_from_this(), which the session callback depends
  // on.
  return std::shared_ptr<MCloudRTCVideoDecoderH265>(new MCloudRTCVideoDecoderH265());
}

bool MCloudRTCVideoDecoderH265::IsTimestampSyncSei(const uint8_t* nal, size_t size) {
  // The size test guards the reads that follow. The type sits in the six bits above the lowest bit
  // of the first byte: 0x4E >> 1 is 39. With a two-byte header, the payload type is at byte 2 and
  // the tag starts at byte 4.
  return size == kTimestampSyncSeiSize && ((nal[0] >> 1) & 0x3F) == kPrefixSei && nal[2] == 5 &&
         std::memcmp(nal + 4, kTimestampSyncTag, sizeof(kTimestampSyncTag)) == 0;
}

void MCloudRTCVideoDecoderH265::handOffSei(const MCloudRTCEncodedImage& image) {
  auto delegate = seiDelegate();
  if (!delegate || !delegate->respondsToVideoDecoderReceivedSEI()) return;
  const uint8_t* data = image.buffer->data();
  for (const auto& n : webrtc::H265::FindNaluIndices(data, image.buffer->size())) {
    // The type is read from the first byte, so a unit without one is skipped.
    if (n.payload_size == 0) continue;
    const uint8_t* nal = data + n.payload_start_offset;
    // Suffix SEI units, type 40, are not handed over.
    if (webrtc::H265::ParseNaluType(nal[0]) != kPrefixSei) continue;
    if (IsTimestampSyncSei(nal, n.payload_size)) continue;
    delegate->onVideoDecoderReceivedSEI(kMRTCVideoCodecH265Name, {nal, n.payload_size}, image.ssrc);
  }
}

std::shared_ptr<const vt::VideoFormatDescription> MCloudRTCVideoDecoderH265::createFormat(const uint8_t* annexb,
                                                                                         size_t length) const {
  return webrtc::CreateH265FormatDescription(annexb, length);
}

bool MCloudRTCVideoDecoderH265::toSample(const uint8_t* annexb, size_t length,
                                         std::shared_ptr<const vt::VideoFormatDescription> format,
                                         std::shared_ptr<vt::SampleBuffer>* sample) const {
  return webrtc::H265AnnexBBufferToCMSampleBuffer(annexb, length, std::move(format), sample);
}

// A malfunctioning decoder is not retried; an invalid session once, on a new one.
bool MCloudRTCVideoDecoderH265::retriesAfterReset(int32_t status) const { return status == vt::kVTInvalidSessionErr; }

void MCloudRTCVideoDecoderH265::noteFormat(const vt::VideoFormatDescription& format) const {
  // Runs for each format found in a frame, even one equal to the current format, so the line
  // repeats with repeated parameter sets.
  RTC_LOG(LS_INFO) << "Resolution: " << format.width() << " x " << format.height();
}
