/*
 * Turns length-prefixed H.264 or HEVC samples, or plain H.263 pictures, into NV12 images through
 * libavcodec. DecodeFrame checks a sample on the caller's thread and posts it; DecodeOnWorker
 * repacks it, feeds the decoder and passes each picture to Deliver. The map pending_ joins the two
 * ends: an id sent as the packet's pts comes back on the picture and finds the caller's context
 * and time. Create sets up the decoder before a job can be posted, and from then on jobs alone use
 * it until the destructor has stopped the worker.
 */
#include "platform/media/decompression_session.h"

#include <libyuv.h>

#include <vector>

#include "platform/media/annexb_scan.h"
#include "platform/media/codec_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace platform::media {
namespace {

constexpr size_t kMaxPendingFrames = 32;
constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

}  // namespace

int32_t VTDecompressionSession::Create(std::shared_ptr<const VideoFormatDescription> format,
                                       OutputCallback callback,
                                       std::shared_ptr<VTDecompressionSession>* session_out) {
  if (!session_out) return kVTParameterErr;
  session_out->reset();
  if (!format || !callback) return kVTParameterErr;
  QuietCodecLibraryLogs();
  AVCodecID id;
  switch (format->codec()) {
    case VideoCodecFourCC::kH264:
      id = AV_CODEC_ID_H264;
      break;
    case VideoCodecFourCC::kHEVC:
      id = AV_CODEC_ID_HEVC;
      break;
    case VideoCodecFourCC::kH263:
      id = AV_CODEC_ID_H263;  // also reads H.263+ pictures
      break;
    default:
      return kVTCouldNotFindVideoDecoderErr;
  }
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return kVTCouldNotFindVideoDecoderErr;
  std::shared_ptr<VTDecompressionSession> s(
      new VTDecompressionSession(std::move(format), std::move(callback)));
  // An early return from here on destroys s, and its destructor frees what was allocated, as the
  // libav free functions accept null pointers.
  s->context_ = avcodec_alloc_context3(codec);
  if (!s->context_) return kVTAllocationFailedErr;
  // Frame threading would hold pictures back, and a synchronous DecodeFrame could then return
  // before its own callback.
  s->context_->thread_count = 1;
  s->context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(s->context_, codec, nullptr) < 0) return kVTCouldNotFindVideoDecoderErr;
  s->frame_ = av_frame_alloc();
  s->packet_ = av_packet_alloc();
  if (!s->frame_ || !s->packet_) return kVTAllocationFailedErr;
  *session_out = std::move(s);
  return kVTNoErr;
}

VTDecompressionSession::VTDecompressionSession(
    std::shared_ptr<const VideoFormatDescription> format, OutputCallback callback)
    : format_(std::move(format)),
      callback_(std::move(callback)),
      worker_(std::make_unique<CodecWorker>("vt.decoder")) {}

VTDecompressionSession::~VTDecompressionSession() {
  // Any job that still runs after this answers with kVTInvalidSessionErr; the worker must stop
  // before the frees because jobs use these objects.
  Invalidate();
  worker_->Stop();
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

bool VTDecompressionSession::CanAcceptFormatDescription(const VideoFormatDescription& f) const {
  return format_->Equals(f);
}

int32_t VTDecompressionSession::DecodeFrame(std::shared_ptr<SampleBuffer> sample,
                                            uint32_t decode_flags,
                                            std::shared_ptr<void> frame_context) {
  {
    // Released before Flush, since DecodeOnWorker takes the same mutex and a waiting caller would
    // block it for good.
    std::lock_guard<std::mutex> lock(mutex_);
    if (invalid_) return kVTInvalidSessionErr;
  }
  if (!sample || !sample->data || !sample->format) return kVTParameterErr;
  if (!CanAcceptFormatDescription(*sample->format)) return kVTVideoDecoderUnsupportedDataFormatErr;
  worker_->Post([this, sample = std::move(sample), ctx = std::move(frame_context)]() mutable {
    DecodeOnWorker(std::move(sample), std::move(ctx));
  });
  // The wait covers earlier queued samples too. Decode errors reach only the callback, so kVTNoErr
  // here means no more than queued.
  if ((decode_flags & kVTDecodeFrame_EnableAsynchronousDecompression) == 0) worker_->Flush();
  return kVTNoErr;
}

void VTDecompressionSession::DecodeOnWorker(std::shared_ptr<SampleBuffer> sample,
                                            std::shared_ptr<void> ctx) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (invalid_) {
      callback_(std::move(ctx), kVTInvalidSessionErr, 0, nullptr, sample->presentation_time);
      return;
    }
  }
  // AVCC to Annex B, with the parameter sets in front of the first frame and of every sync one;
  // H.263 pictures go as they are.
  std::vector<uint8_t> annexb;
  if (format_->codec() == VideoCodecFourCC::kH263) {
    auto bytes = sample->data->bytes();
    annexb.assign(bytes.begin(), bytes.end());
  } else if (!sent_parameter_sets_ || !sample->not_sync) {
    for (size_t i = 0; i < format_->parameter_set_count(); ++i) {
      auto ps = format_->parameter_set(i);
      annexb.insert(annexb.end(), kStartCode, kStartCode + 4);
      annexb.insert(annexb.end(), ps.begin(), ps.end());
    }
    sent_parameter_sets_ = true;
  }
  if (format_->codec() != VideoCodecFourCC::kH263) {
    const size_t prefix = static_cast<size_t>(format_->nal_unit_header_length());
    auto bytes = sample->data->bytes();
    size_t pos = 0;
    // With a 4-byte prefix, 00 00 00 02 65 88 gives len 2 and becomes 00 00 00 01 65 88. A tail
    // shorter than the prefix is ignored.
    while (pos + prefix <= bytes.size()) {
      size_t len = 0;
      for (size_t i = 0; i < prefix; ++i) len = (len << 8) | bytes[pos + i];
      pos += prefix;
      // Subtracting from the size cannot wrap, as pos never exceeds it here, while pos + len
      // might.
      if (len == 0 || len > bytes.size() - pos) {
        callback_(std::move(ctx), kVTVideoDecoderBadDataErr, 0, nullptr, sample->presentation_time);
        return;
      }
      annexb.insert(annexb.end(), kStartCode, kStartCode + 4);
      annexb.insert(annexb.end(), bytes.begin() + pos, bytes.begin() + pos + len);
      pos += len;
    }
  }
  // av_new_packet adds the zeroed padding that libavcodec's bitstream readers need past the data.
  if (av_new_packet(packet_, static_cast<int>(annexb.size())) < 0) {
    callback_(std::move(ctx), kVTAllocationFailedErr, 0, nullptr, sample->presentation_time);
    return;
  }
  std::copy(annexb.begin(), annexb.end(), packet_->data);
  // A running id stays unique when two samples share a time, and keeps pending_ sorted oldest
  // first.
  const int64_t id = next_id_++;
  packet_->pts = id;
  pending_[id] = {std::move(ctx), sample->presentation_time};
  const int sent = avcodec_send_packet(context_, packet_);
  av_packet_unref(packet_);
  if (sent < 0) {
    auto node = pending_.extract(id);
    callback_(std::move(node.mapped().first), kVTVideoDecoderBadDataErr, 0, nullptr,
              node.mapped().second);
    return;
  }
  // One sample may yield no picture or several; undrained output could make a later send fail with
  // EAGAIN and count as bad data.
  while (avcodec_receive_frame(context_, frame_) == 0) {
    Deliver(frame_);
    av_frame_unref(frame_);
  }
  // Frames the decoder swallowed (broken references) are reported as bad data, oldest first.
  while (pending_.size() > kMaxPendingFrames) {
    auto node = pending_.extract(pending_.begin());
    callback_(std::move(node.mapped().first), kVTVideoDecoderBadDataErr, 0, nullptr,
              node.mapped().second);
  }
}

void VTDecompressionSession::Deliver(AVFrame* frame) {
  const int64_t id = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                    : frame->pts;
  auto it = pending_.find(id);
  // The id was already answered, for example as swallowed, so its context gets no second callback.
  if (it == pending_.end()) return;
  auto [ctx, pts] = std::move(it->second);
  pending_.erase(it);
  // The decoded size can change within a stream, so the pool follows the frame, not the format
  // description.
  if (!pool_ || pool_->width() != frame->width || pool_->height() != frame->height) {
    pool_ = std::make_unique<PixelBufferPool>(PixelFormat::kNV12, frame->width, frame->height);
  }
  auto image = pool_->CreatePixelBuffer();
  if (!image) image = PixelBuffer::Create(PixelFormat::kNV12, frame->width, frame->height);
  // I420ToNV12 needs 8-bit 4:2:0 planes; a 10-bit HEVC picture, for one, ends here.
  if (!image || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)) {
    callback_(std::move(ctx), kVTVideoDecoderUnsupportedDataFormatErr, 0, nullptr, pts);
    return;
  }
  libyuv::I420ToNV12(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                     frame->data[2], frame->linesize[2], image->planeData(0), image->planeStride(0),
                     image->planeData(1), image->planeStride(1), frame->width, frame->height);
  callback_(std::move(ctx), kVTNoErr, kVTDecodeInfo_Asynchronous, std::move(image), pts);
}

int32_t VTDecompressionSession::WaitForAsynchronousFrames() {
  worker_->Flush();
  return kVTNoErr;
}

void VTDecompressionSession::Invalidate() {
  std::lock_guard<std::mutex> lock(mutex_);
  invalid_ = true;
}

}  // namespace platform::media
