/*
 * Decodes a file's first video track on demand. Open prepares the demuxer, decoder and work
 * buffers; each copyNextSampleBuffer call then feeds packets until a picture comes out, which
 * convert turns into an NV12 sample. status_ leaves kReading once and never returns to it, after
 * which calls yield nullptr.
 */
#include "platform/media/capture_file_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

std::unique_ptr<CaptureFileReader> CaptureFileReader::Open(const std::string& path, std::string* error) {
  auto fail = [error](const char* what) -> std::unique_ptr<CaptureFileReader> {
    if (error) *error = what;
    return nullptr;
  };
  // The reader owns each FFmpeg object as soon as it is made, so a failing return frees the
  // partial state through the destructor.
  std::unique_ptr<CaptureFileReader> reader(new CaptureFileReader());
  if (avformat_open_input(&reader->format_, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open the file");
  if (avformat_find_stream_info(reader->format_, nullptr) < 0) return fail("cannot read the file's tracks");
  for (unsigned i = 0; i < reader->format_->nb_streams; ++i) {
    if (reader->format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      reader->stream_ = static_cast<int>(i);
      break;
    }
  }
  if (reader->stream_ < 0) return fail("no video track");
  AVStream* stream = reader->format_->streams[reader->stream_];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return fail("no decoder for the video track");
  reader->codec_ = avcodec_alloc_context3(decoder);
  if (!reader->codec_ || avcodec_parameters_to_context(reader->codec_, stream->codecpar) < 0 ||
      avcodec_open2(reader->codec_, decoder, nullptr) < 0) {
    return fail("cannot open the decoder");
  }
  reader->frame_ = av_frame_alloc();
  reader->packet_ = av_packet_alloc();
  if (!reader->frame_ || !reader->packet_) return fail("out of memory");
  reader->timeBaseNum_ = stream->time_base.num;
  reader->timeBaseDen_ = stream->time_base.den;
  return reader;
}

CaptureFileReader::~CaptureFileReader() {
  // These calls accept members that are still null, which a reader abandoned halfway through Open
  // relies on.
  sws_freeContext(sws_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

int CaptureFileReader::width() const { return codec_ ? codec_->width : 0; }
int CaptureFileReader::height() const { return codec_ ? codec_->height : 0; }

void CaptureFileReader::cancelReading() {
  // A reader that has completed or failed keeps that status.
  if (status_ == Status::kReading) status_ = Status::kCancelled;
}

std::shared_ptr<CaptureSampleBuffer> CaptureFileReader::copyNextSampleBuffer() {
  while (status_ == Status::kReading) {
    // The decoder is emptied before it is fed, because one packet can yield several pictures and a
    // full decoder refuses more input.
    int r = avcodec_receive_frame(codec_, frame_);
    if (r == 0) {
      auto sample = convert(frame_);
      // convert has copied the pixels into its own buffer, so the frame can be reused.
      av_frame_unref(frame_);
      if (sample) return sample;
      continue;  // a picture that cannot be converted is skipped
    }
    if (r == AVERROR_EOF) {
      status_ = Status::kCompleted;
      break;
    }
    if (r != AVERROR(EAGAIN)) {
      status_ = Status::kFailed;
      break;
    }
    // The decoder wants input but the file has ended, so there is nothing left to wait for.
    if (draining_) {
      status_ = Status::kCompleted;
      break;
    }
    r = av_read_frame(format_, packet_);
    if (r == AVERROR_EOF) {
      draining_ = true;
      // A null packet starts draining: pictures held back for reordering still come out before the
      // decoder reports its end.
      avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (r < 0) {
      status_ = Status::kFailed;
      break;
    }
    if (packet_->stream_index == stream_) {
      // A damaged packet is dropped; the decoder recovers at the next key frame.
      avcodec_send_packet(codec_, packet_);
    }
    // Packets of other tracks are released here too.
    av_packet_unref(packet_);
  }
  return nullptr;
}

std::shared_ptr<CaptureSampleBuffer> CaptureFileReader::convert(AVFrame* frame) {
  if (frame->width <= 0 || frame->height <= 0) return nullptr;
  auto buffer = PixelBuffer::Create(PixelFormat::kNV12, frame->width, frame->height);
  if (!buffer) return nullptr;
  // The scaler is reused while size and pixel format stay the same and replaced if they change
  // mid-file, so the returned pointer must be stored.
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                              frame->width, frame->height, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return nullptr;
  // NV12 has two planes, luma and interleaved chroma; the other two entries stay empty.
  uint8_t* dst[4] = {buffer->planeData(0), buffer->planeData(1), nullptr, nullptr};
  int dstStride[4] = {buffer->planeStride(0), buffer->planeStride(1), 0, 0};
  if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0) return nullptr;
  // The decoder's best estimate comes first, then the frame's own time, then 0. With a time base
  // of 1/90000, a pts of 180000 becomes 2000000 microseconds, or 2 s.
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts == AV_NOPTS_VALUE) pts = 0;
  // Presentation time in microseconds keeps every time base exact enough for pacing.
  const int64_t us = av_rescale_q(pts, AVRational{timeBaseNum_, timeBaseDen_}, AVRational{1, 1000000});
  auto format = ImageFormatDescription::CreateForImageBuffer(buffer.get());
  return CaptureSampleBuffer::CreateReadyWithImageBuffer(buffer, format, MediaTime::Make(us, 1000000));
}

}  // namespace platform::media
