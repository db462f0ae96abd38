/*
 * Decodes Annex B H.264 through an asynchronous platform session, and serves as the base whose
 * virtual hooks adapt the same flow to another codec. decode() hands SEI units to the delegate,
 * picks up a format from the frame if it carries one, converts the bytes to a sample and submits
 * it. decompressionOutput() then builds the frame on the session's thread and delivers it
 * directly, or through the reordering window in B-frame mode. Asynchronous failures travel back to
 * decode() in error_, and mutex_ guards the callback and the window.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"

#include <cstring>

#include "engine/common_video/h264/h264_common.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "platform/dispatch/dispatch_queue.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

namespace vt = platform::media;

namespace {

constexpr uint8_t kTimestampSyncTag[16] = {0x54, 0x80, 0x83, 0x97, 0xF0, 0x23, 0x47, 0x4B,
                                           0xB7, 0xF7, 0x4F, 0x32, 0xB5, 0x4E, 0x06, 0xAC};
// One header byte, type, size, 16 tag bytes, 8 time bytes and one trailing byte: 1 + 1 + 1 + 16 +
// 8 + 1 = 28.
constexpr size_t kTimestampSyncSeiSize = 28;

// Per-frame values that come back with the decoded picture: the timestamp goes on each frame,
// flvPtsMs is the sort key in B-frame mode.
struct FrameDecodeParams {
  uint32_t timestamp = 0;
  int64_t flvPtsMs = 0;
};

}  // namespace

bool MCloudRTCVideoDecoderH264::IsTimestampSyncSei(const uint8_t* nal, size_t size) {
  // The exact size is tested first, which keeps the reads of nal[1] and of the tag at bytes 3 to
  // 18 in bounds. The NAL type is not tested here; handOffSei() has done so before it calls.
  return size == kTimestampSyncSeiSize && nal[1] == 5 &&
         std::memcmp(nal + 3, kTimestampSyncTag, sizeof(kTimestampSyncTag)) == 0;
}

std::shared_ptr<MCloudRTCVideoDecoderH264> MCloudRTCVideoDecoderH264::init() {
  return std::shared_ptr<MCloudRTCVideoDecoderH264>(new MCloudRTCVideoDecoderH264());
}

MCloudRTCVideoDecoderH264::MCloudRTCVideoDecoderH264()
    : enableBFrame_(webrtc::field_trial::IsEnabled("MRTC.Player.BFrame")) {
  // outputSample() removes a frame as soon as the window holds five, so this capacity is enough
  // and inserts do not reallocate.
  sortedSamples_.reserve(kReorderWindow);
}

MCloudRTCVideoDecoderH264::~MCloudRTCVideoDecoderH264() { destroyDecompressionSession(); }

int MCloudRTCVideoDecoderH264::startDecodeWithNumberOfCores(int) {
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoDecoderH264::setCallback(MCloudRTCVideoDecoderCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

int MCloudRTCVideoDecoderH264::releaseDecoder() {
  // Must come before the format and callback are dropped: it waits for frames in flight, which may
  // still use the callback.
  destroyDecompressionSession();
  videoFormat_.reset();
  setCallback(nullptr);
  return MCloudRTCVideoCodecStatusOk;
}

// Runs inside decode() before the frame is submitted, so the delegate sees the SEI units ahead of
// the picture. Requires a non-null image.buffer, which decode() has checked.
void MCloudRTCVideoDecoderH264::handOffSei(const MCloudRTCEncodedImage& image) {
  auto delegate = delegate_.lock();
  if (!delegate || !delegate->respondsToVideoDecoderReceivedSEI()) return;
  const uint8_t* data = image.buffer->data();
  for (const auto& n : webrtc::H264::FindNaluIndices(data, image.buffer->size())) {
    // An empty unit has no header byte for the type test to read.
    if (n.payload_size == 0) continue;
    const uint8_t* nal = data + n.payload_start_offset;
    if (webrtc::H264::ParseNaluType(nal[0]) != webrtc::H264::kSei) continue;
    if (IsTimestampSyncSei(nal, n.payload_size)) continue;
    // The span points into the encoded image's buffer and is not a copy, so a delegate that needs
    // the bytes later must copy them.
    delegate->onVideoDecoderReceivedSEI(kMRTCVideoCodecH264Name, {nal, n.payload_size},
                                        image.ssrc);
  }
}

std::shared_ptr<const vt::VideoFormatDescription> MCloudRTCVideoDecoderH264::createFormat(const uint8_t* annexb,
                                                                                         size_t length) const {
  return webrtc::CreateH264FormatDescription(annexb, length);
}

bool MCloudRTCVideoDecoderH264::toSample(const uint8_t* annexb, size_t length,
                                         std::shared_ptr<const vt::VideoFormatDescription> format,
                                         std::shared_ptr<vt::SampleBuffer>* sample) const {
  return webrtc::H264AnnexBBufferToCMSampleBuffer(annexb, length, std::move(format), sample);
}

bool MCloudRTCVideoDecoderH264::retriesAfterReset(int32_t status) const {
  return status == vt::kVTInvalidSessionErr || status == vt::kVTVideoDecoderMalfunctionErr;
}

int MCloudRTCVideoDecoderH264::decode(const MCloudRTCEncodedImage& encodedImage, bool,
                                      const std::shared_ptr<MCloudRTCCodecSpecificInfo>&,
                                      int64_t) {
  // Takes and clears the failure left by the session's thread. The current frame is refused
  // without being submitted, and the next call starts afresh.
  if (error_.exchange(0) != 0) {
    RTC_LOG(LS_WARNING) << "Last frame decode failed.";
    return MCloudRTCVideoCodecStatusError;
  }
  if (!encodedImage.buffer || encodedImage.buffer->empty()) return MCloudRTCVideoCodecStatusError;
  handOffSei(encodedImage);
  const auto& bytes = *encodedImage.buffer;
  // A frame that yields no format keeps the current one, so parameter sets need not be repeated.
  // An equal format keeps the session too; only a real change pays for a new one.
  if (auto format = createFormat(bytes.data(), bytes.size())) {
    noteFormat(*format);
    if (!videoFormat_ || !videoFormat_->Equals(*format)) {
      videoFormat_ = format;
      if (int rc = resetDecompressionSession(); rc != MCloudRTCVideoCodecStatusOk) return rc;
    }
  }
  if (!videoFormat_) {
    RTC_LOG(LS_WARNING) << "Missing video format. Frame with sps/pps required.";
    return MCloudRTCVideoCodecStatusError;
  }
  std::shared_ptr<vt::SampleBuffer> sample;
  if (!toSample(bytes.data(), bytes.size(), videoFormat_, &sample)) {
    return MCloudRTCVideoCodecStatusError;
  }
  // Anything but a key frame is marked as depending on other frames.
  sample->not_sync = encodedImage.frameType != MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey;
  auto params = std::make_shared<FrameDecodeParams>();
  params->timestamp = encodedImage.timeStamp;
  params->flvPtsMs = encodedImage.flvPtsMs;
  int32_t status = decodeSample(sample, params);
  // One retry at most, and only for statuses the codec's hook accepts. The sample is reused with
  // its own copy of the params, so the two submissions share no params object.
  if (retriesAfterReset(status) && resetDecompressionSession() == MCloudRTCVideoCodecStatusOk) {
    RTC_LOG(LS_INFO) << "Failed to decode frame with code: " << status
                     << " retrying decode after decompression session reset";
    auto retry = std::make_shared<FrameDecodeParams>(*params);
    status = decodeSample(sample, retry);
  }
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to decode frame with code: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  // Success here means the session took the frame; a failure while decoding it shows up in the
  // next call.
  return MCloudRTCVideoCodecStatusOk;
}

int32_t MCloudRTCVideoDecoderH264::decodeSample(const std::shared_ptr<vt::SampleBuffer>& sample,
                                                const std::shared_ptr<void>& params) {
  // Reported as an invalid session so that decode() tries to create one and submits the frame
  // again.
  if (!session_) return vt::kVTInvalidSessionErr;
  return session_->DecodeFrame(sample, vt::kVTDecodeFrame_EnableAsynchronousDecompression, params);
}

int MCloudRTCVideoDecoderH264::resetDecompressionSession() {
  destroyDecompressionSession();
  if (!videoFormat_) return MCloudRTCVideoCodecStatusOk;
  // A weak reference avoids a cycle, as the decoder owns the session that holds this callback. It
  // is empty unless a shared_ptr owns the decoder, hence init().
  std::weak_ptr<MCloudRTCVideoDecoderH264> weak = weak_from_this();
  const int32_t status = vt::VTDecompressionSession::Create(
      videoFormat_,
      [weak](std::shared_ptr<void> params, int32_t st, uint32_t, std::shared_ptr<vt::PixelBuffer> image,
             vt::MediaTime pts) {
        auto self = weak.lock();
        if (!self) return;
        self->decompressionOutput(params, st, std::move(image), pts);
        // The owner may let the decoder go meanwhile: it must not end on its session's own worker.
        platform::dispatch::DispatchQueue::Global()->Async([self = std::move(self)] {});
      },
      &session_);
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to create decompression session: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoDecoderH264::destroyDecompressionSession() {
  if (session_) {
    // Wait without holding mutex_: the output callbacks being waited for lock it themselves, so
    // holding it here would deadlock.
    session_->WaitForAsynchronousFrames();
    session_->Invalidate();
    session_.reset();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared after the wait, so frames added during it go too and none from the old session mix
  // with those of the next.
  sortedSamples_.clear();
}

void MCloudRTCVideoDecoderH264::decompressionOutput(const std::shared_ptr<void>& rawParams,
                                                    int32_t status,
                                                    std::shared_ptr<vt::PixelBuffer> image,
                                                    vt::MediaTime pts) {
  auto params = std::static_pointer_cast<FrameDecodeParams>(rawParams);
  if (status != vt::kVTNoErr || !image) {
    // A null picture with a good status is stored as bad data, because zero would read as no
    // failure.
    error_ = status != vt::kVTNoErr ? status : vt::kVTVideoDecoderBadDataErr;
    RTC_LOG(LS_ERROR) << "Failed to decode frame. Status: " << status;
    return;
  }
  MCloudRTCVideoFrame frame;
  frame.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(std::move(image));
  frame.rotation = webrtc::kVideoRotation_0;
  // Rescales the session's time to nanoseconds: 4500 at a scale of 90000 is 50 ms, or 50000000. A
  // time that is not numeric gives 0.
  frame.timeStampNs = pts.IsNumeric() ? pts.ConvertScale(1000000000).value : 0;
  frame.timeStamp = static_cast<int32_t>(params ? params->timestamp : 0);
  if (!enableBFrame_) {
    deliver(frame);
    return;
  }
  frame.pts = static_cast<int32_t>(params ? params->flvPtsMs : 0);
  outputSample(frame);
}

void MCloudRTCVideoDecoderH264::outputSample(const MCloudRTCVideoFrame& frame) {
  // The frame to send is only chosen under the lock. deliver() locks the same non-recursive mutex,
  // so it must be called after the scope ends.
  std::optional<MCloudRTCVideoFrame> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A session reset does not set this flag again, so after one the emptied window has to fill
    // before a frame leaves.
    if (firstFrame_) {
      firstFrame_ = false;
      out = frame;
      RTC_LOG(LS_INFO) << "outputSample, display first frame, timestamp:" << frame.timeStamp;
    } else {
      // Sorted by pts descending and delivered from the back; a frame goes in front of the
      // frames of equal pts so that those leave in arrival order.
      auto it = sortedSamples_.begin();
      while (it != sortedSamples_.end() && it->pts > frame.pts) ++it;
      sortedSamples_.insert(it, frame);
      // If 120, 40, 80, 200 and 160 arrive after the first frame, the window becomes 200, 160,
      // 120, 80, 40. The fifth insert sends 40 from the back and four frames stay.
      if (sortedSamples_.size() >= kReorderWindow) {
        out = sortedSamples_.back();
        sortedSamples_.pop_back();
      }
    }
  }
  if (out) deliver(*out);
}

std::vector<int32_t> MCloudRTCVideoDecoderH264::sortedSamplePtsForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int32_t> pts;
  // Largest pts first; the last entry is the next to leave.
  for (const auto& f : sortedSamples_) pts.push_back(f.pts);
  return pts;
}

void MCloudRTCVideoDecoderH264::deliver(const MCloudRTCVideoFrame& frame) {
  MCloudRTCVideoDecoderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock and called outside it, so the callback may itself call setCallback()
    // without deadlock.
    callback = callback_;
  }
  if (callback) callback(frame);
}
