/*
 * Holds the encoder and muxer steps that audio and video tracks share. A derived Open allocates
 * and fills codec_, then calls OpenCodec, which opens the encoder and adds its stream to the file.
 * From then on frames go through SendAndDrain, which moves the finished packets from the encoder
 * to the muxer.
 */
#include "platform/media/asset_writer_track.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "platform/media/asset_writer_audio_track.h"
#include "platform/media/asset_writer_video_track.h"

namespace platform::media {

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof(text));
  return text;
}

std::unique_ptr<AssetWriterTrack> AssetWriterTrack::Create(const AssetWriterInput& input) {
  if (input.media_type() == AssetWriterInput::MediaType::kVideo) {
    return std::make_unique<AssetWriterVideoTrack>(input.video_settings());
  }
  return std::make_unique<AssetWriterAudioTrack>(input.audio_settings());
}

// The stream belongs to the format context, so it is not freed here. Both calls accept null, which
// covers a track whose Open stopped early.
AssetWriterTrack::~AssetWriterTrack() {
  avcodec_free_context(&codec_);
  av_packet_free(&packet_);
}

bool AssetWriterTrack::OpenCodec(AVFormatContext* format, std::string* error) {
  format_ = format;
  // Has to be set before avcodec_open2: formats with this flag store the codec headers once in the
  // file header instead of in the packets.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(codec_, codec_->codec, nullptr);
  if (rc < 0) {
    *error = std::string("cannot open the ") + codec_->codec->name + " encoder: " + AvErrorText(rc);
    return false;
  }
  stream_ = avformat_new_stream(format, nullptr);
  packet_ = av_packet_alloc();
  if (!stream_ || !packet_) {
    *error = "out of memory";
    return false;
  }
  stream_->time_base = codec_->time_base;
  // Copied after opening, because the encoder fills in its extradata while it opens.
  rc = avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (rc < 0) {
    *error = "cannot describe the stream: " + AvErrorText(rc);
    return false;
  }
  return true;
}

bool AssetWriterTrack::SendAndDrain(AVFrame* frame, std::string* error) {
  int rc = avcodec_send_frame(codec_, frame);
  // Ending a stream that has already ended is not an error.
  if (rc < 0 && !(frame == nullptr && rc == AVERROR_EOF)) {
    *error = std::string(codec_->codec->name) + " encoder refused a frame: " + AvErrorText(rc);
    return false;
  }
  while (true) {
    rc = avcodec_receive_packet(codec_, packet_);
    // EAGAIN means the encoder wants more input. Draining to this point after every frame leaves
    // it ready to accept the next one.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      *error = std::string(codec_->codec->name) + " encoder failed: " + AvErrorText(rc);
      return false;
    }
    // The muxer may pick another stream time base when the header is written, so the two can
    // differ by now.
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // Takes over the packet's data and leaves packet_ blank for the next round.
    rc = av_interleaved_write_frame(format_, packet_);
    if (rc < 0) {
      *error = "cannot write a packet: " + AvErrorText(rc);
      return false;
    }
  }
}

}  // namespace platform::media
