/*
 * Encodes pictures to H.264, HEVC or H.263 with libavcodec behind a VideoToolbox-like session.
 * Callers set properties and queue pictures from their own threads; the encoder is opened and fed
 * on the session's worker thread, which also fires the callback. The encoder opens at
 * PrepareToEncodeFrames or at the first picture. mutex_ guards the properties and the flags the
 * two sides share, and packets are matched to their callers' contexts through a running number.
 */
#include "platform/media/compression_session.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/media/annexb_scan.h"
#include "platform/media/codec_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace platform::media {
namespace {

constexpr int kTimescale = 90000;

// A value of another type gives nullopt just like an absent key, so a mistyped setting falls back
// to the default at the call.
template <typename T>
std::optional<T> Get(const std::map<std::string, VTPropertyValue>& props, const char* key) {
  auto it = props.find(key);
  if (it == props.end()) return std::nullopt;
  if (auto* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

// Accepts both number types, so a bit rate may be stored as an integer or as a double.
double GetNumber(const std::map<std::string, VTPropertyValue>& props, const char* key,
                 double fallback) {
  auto it = props.find(key);
  if (it == props.end()) return fallback;
  if (auto* i = std::get_if<int64_t>(&it->second)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  return fallback;
}

const char* EncoderName(VideoCodecFourCC codec) {
  switch (codec) {
    case VideoCodecFourCC::kHEVC:
      return "libx265";
    case VideoCodecFourCC::kH263:
      return "h263p";
    // Create admits three codecs, so the default stands for H.264.
    default:
      return "libx264";
  }
}

bool KnownKey(const std::string& key) {
  static const char* const kKeys[] = {
      kVTCompressionPropertyKey_RealTime,         kVTCompressionPropertyKey_ProfileLevel,
      kVTCompressionPropertyKey_AllowFrameReordering,
      kVTCompressionPropertyKey_H264EntropyMode,  kVTCompressionPropertyKey_MaxKeyFrameInterval,
      kVTCompressionPropertyKey_MaxKeyFrameIntervalDuration,
      kVTCompressionPropertyKey_AverageBitRate,   kVTCompressionPropertyKey_ExpectedFrameRate,
      kVTCompressionPropertyKey_DataRateLimits};
  return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
}

}  // namespace

int32_t VTCompressionSession::Create(int width, int height, VideoCodecFourCC codec,
                                     OutputCallback callback,
                                     std::shared_ptr<VTCompressionSession>* session_out) {
  if (!session_out) return kVTParameterErr;
  // Cleared first, so the caller holds no stale session when creation fails.
  session_out->reset();
  QuietCodecLibraryLogs();
  if (codec != VideoCodecFourCC::kH264 && codec != VideoCodecFourCC::kHEVC && codec != VideoCodecFourCC::kH263) {
    return kVTCouldNotFindVideoEncoderErr;
  }
  // H.263+ custom picture formats: sizes in multiples of 4 up to 2048 x 1152.
  if (codec == VideoCodecFourCC::kH263 && (width % 4 != 0 || width > 2048 || height > 1152)) {
    return kVTParameterErr;
  }
  if (width < 16 || height < 16 || width > 4096 || height > 4096 || !callback) {
    return kVTParameterErr;
  }
  // Looked up here so that a library built without the encoder fails at creation and not at the
  // first picture.
  if (!avcodec_find_encoder_by_name(EncoderName(codec))) {
    return kVTCouldNotFindVideoEncoderErr;
  }
  session_out->reset(new VTCompressionSession(width, height, codec, std::move(callback)));
  return kVTNoErr;
}

VTCompressionSession::VTCompressionSession(int width, int height, VideoCodecFourCC codec,
                                           OutputCallback callback)
    : width_(width),
      codec_(codec),
      height_(height),
      callback_(std::move(callback)),
      worker_(std::make_unique<CodecWorker>("vt.encoder")) {}

VTCompressionSession::~VTCompressionSession() {
  // Marking the session invalid first makes the pictures still queued come back with
  // kVTInvalidSessionErr instead of being encoded. Stop then runs those jobs, and the encoder
  // state is freed after that because the worker uses it.
  Invalidate();
  worker_->Stop();
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
}

int32_t VTCompressionSession::SetProperty(const std::string& key, const VTPropertyValue& value) {
  if (!KnownKey(key)) return kVTPropertyNotSupportedErr;
  if (key == kVTCompressionPropertyKey_DataRateLimits) {
    const auto* list = std::get_if<std::vector<double>>(&value);
    // The list is a number of bytes and a period in seconds. The period must be above zero because
    // it is a divisor when the rate is computed.
    if (!list || list->size() != 2 || (*list)[0] < 0 || (*list)[1] <= 0) return kVTParameterErr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (invalid_) return kVTInvalidSessionErr;
  properties_[key] = value;
  // Set for any property; the worker then takes a fresh copy of the properties at the next
  // picture.
  rate_dirty_ = true;
  return kVTNoErr;
}

std::optional<VTPropertyValue> VTCompressionSession::CopyProperty(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = properties_.find(key);
  if (it == properties_.end()) return std::nullopt;
  return it->second;
}

int32_t VTCompressionSession::PrepareToEncodeFrames() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (invalid_) return kVTInvalidSessionErr;
  }
  int32_t status = kVTNoErr;
  // Opening is posted because the worker uses context_ without a lock. The job writes to a local
  // variable of this call, and the Flush that follows keeps that variable alive until the job is
  // done.
  worker_->Post([this, &status] { status = OpenEncoder(); });
  worker_->Flush();
  return status;
}

int32_t VTCompressionSession::OpenEncoder() {
  // Makes a repeated call harmless: once open, the encoder keeps its settings.
  if (context_) return kVTNoErr;
  std::map<std::string, VTPropertyValue> props;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works from a copy, so the lock is not held while the encoder opens. The copy holds the
    // latest rates, so the dirty flag can be cleared with it.
    props = properties_;
    rate_dirty_ = false;
  }
  const bool hevc = codec_ == VideoCodecFourCC::kHEVC;
  const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(codec_));
  if (!codec) return kVTCouldNotFindVideoEncoderErr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return kVTAllocationFailedErr;
  const double fps = std::max(1.0, GetNumber(props, kVTCompressionPropertyKey_ExpectedFrameRate, 30));
  c->width = width_;
  c->height = height_;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, kTimescale};
  // The rate is rounded to whole frames, so 29.97 becomes 30; the floor of 1 above keeps it from
  // reaching zero.
  c->framerate = AVRational{static_cast<int>(std::lround(fps)), 1};
  c->thread_count = 1;
  // Without B-frames pictures leave the encoder in the order they went in, which lets
  // EncodeOnWorker use one time for both decoding and presentation.
  c->max_b_frames = 0;
  c->bit_rate = static_cast<int64_t>(GetNumber(props, kVTCompressionPropertyKey_AverageBitRate, 1e6));
  if (auto limits = Get<std::vector<double>>(props, kVTCompressionPropertyKey_DataRateLimits)) {
    // Converts bytes per period to bits per second, with the whole period as buffer: 250000 bytes
    // in 2 seconds gives a maximum rate of 1000000 bit/s and a buffer of 2000000 bits. The buffer
    // is capped because the field is an int.
    c->rc_max_rate = static_cast<int64_t>((*limits)[0] * 8 / (*limits)[1]);
    c->rc_buffer_size = static_cast<int>(std::min<double>((*limits)[0] * 8, INT32_MAX));
  }

  const bool realtime = Get<bool>(props, kVTCompressionPropertyKey_RealTime).value_or(false);
  // Results of av_opt_set are not checked, so an option the chosen encoder does not have is simply
  // passed over.
  av_opt_set(c->priv_data, "preset", realtime ? "veryfast" : "fast", 0);
  if (realtime) av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  // From 720p, two slices encoded side by side: about 3 ms less per frame.
  if (realtime && codec_ == VideoCodecFourCC::kH264 && width_ * height_ >= 1280 * 720) c->thread_count = 2;
  // Makes a requested key frame an IDR picture, from which a decoder can start, and not merely an
  // intra picture.
  av_opt_set(c->priv_data, "forced-idr", "1", 0);

  // Key frames come only from the configured cadence or a request, never from scene cuts.
  const int64_t gop = static_cast<int64_t>(
      GetNumber(props, kVTCompressionPropertyKey_MaxKeyFrameInterval, 0));
  const double duration =
      GetNumber(props, kVTCompressionPropertyKey_MaxKeyFrameIntervalDuration, 0);
  int64_t keyint = gop > 0 ? gop : 0;
  if (duration > 0) {
    const int64_t by_time = std::max<int64_t>(1, std::llround(duration * fps));
    // With both limits given, the one reached first wins: an interval of 300 frames and a duration
    // of 2 seconds at 30 fps give min(300, 60) = 60. A very short duration still gives at least 1,
    // and a result of 0 means that no cadence was asked for.
    keyint = keyint > 0 ? std::min(keyint, by_time) : by_time;
  }
  if (codec_ == VideoCodecFourCC::kH263) {
    // Without a cadence H.263 gets a key frame every 600 pictures, whereas the other two encoders
    // are told to insert none by themselves.
    c->gop_size = keyint > 0 ? static_cast<int>(keyint) : 600;
    c->thread_count = 1;
  } else if (hevc) {
    av_opt_set(c->priv_data, "profile", "main", 0);
    // SampleFromPacket depends on two of these: annexb=1 gives the start codes it splits at, and
    // repeat-headers=1 puts the parameter sets in front of key frames, where it picks them up for
    // the format description.
    std::string params = "scenecut=0:bframes=0:repeat-headers=1:annexb=1:log-level=none:info=0";
    params += ":keyint=" + std::to_string(keyint > 0 ? keyint : -1);
    if (keyint > 0) params += ":min-keyint=" + std::to_string(keyint);
    av_opt_set(c->priv_data, "x265-params", params.c_str(), 0);
  } else {
    const std::string profile =
        Get<std::string>(props, kVTCompressionPropertyKey_ProfileLevel).value_or(
            kVTProfileLevel_H264_Baseline_AutoLevel);
    const bool baseline = profile == kVTProfileLevel_H264_Baseline_AutoLevel;
    // A profile that is neither the Baseline nor the Main constant is encoded as High; with no
    // profile set, Baseline applies.
    av_opt_set(c->priv_data, "profile",
               baseline ? "baseline" : (profile == kVTProfileLevel_H264_Main_AutoLevel ? "main" : "high"),
               0);
    std::string params = "scenecut=0:bframes=0:repeat-headers=1:annexb=1";
    params += keyint > 0 ? ":keyint=" + std::to_string(keyint) + ":min-keyint=" + std::to_string(keyint)
                         : std::string(":keyint=infinite");
    // Baseline has no CABAC, whatever entropy mode was asked for.
    const bool cabac =
        !baseline && Get<std::string>(props, kVTCompressionPropertyKey_H264EntropyMode).value_or(
                         kVTH264EntropyMode_CABAC) == kVTH264EntropyMode_CABAC;
    params += cabac ? ":cabac=1" : ":cabac=0";
    av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
  }

  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return kVTVideoEncoderMalfunctionErr;
  }
  // Stored only after a successful open, so after a failed one context_ stays null and the next
  // picture tries again.
  context_ = c;
  frame_ = av_frame_alloc();
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = width_;
  frame_->height = height_;
  if (!frame_ || av_frame_get_buffer(frame_, 32) < 0) return kVTAllocationFailedErr;
  return kVTNoErr;
}

int32_t VTCompressionSession::EncodeFrame(std::shared_ptr<PixelBuffer> image,
                                          MediaTime presentation_time, bool force_key_frame,
                                          std::shared_ptr<void> frame_context) {
  if (!image) return kVTParameterErr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked here for an immediate answer and again on the worker, since Invalidate may come
    // while the picture is queued.
    if (invalid_) return kVTInvalidSessionErr;
  }
  // The job holds references to the picture and the caller's context until the worker gets to it.
  // It is mutable so that both can be moved on.
  worker_->Post([this, image = std::move(image), presentation_time, force_key_frame,
                 ctx = std::move(frame_context)]() mutable {
    EncodeOnWorker(std::move(image), presentation_time, force_key_frame, std::move(ctx));
  });
  return kVTNoErr;
}

void VTCompressionSession::EncodeOnWorker(std::shared_ptr<PixelBuffer> image, MediaTime pts,
                                          bool force_key, std::shared_ptr<void> ctx) {
  bool invalid;
  bool rate_dirty;
  std::map<std::string, VTPropertyValue> props;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    invalid = invalid_;
    rate_dirty = rate_dirty_;
    // Taken and cleared in one locked step, so a property set after this point marks the next
    // picture and is not lost.
    rate_dirty_ = false;
    if (rate_dirty) props = properties_;
  }
  if (invalid) {
    callback_(std::move(ctx), kVTInvalidSessionErr, 0, nullptr);
    return;
  }
  if (!context_) {
    // The callback carries the error, as EncodeFrame has already returned success to the caller.
    if (int32_t status = OpenEncoder(); status != kVTNoErr) {
      callback_(std::move(ctx), status, 0, nullptr);
      return;
    }
  } else if (rate_dirty) {
    // libx264 picks up new rate values at the next frame.
    context_->bit_rate = static_cast<int64_t>(
        GetNumber(props, kVTCompressionPropertyKey_AverageBitRate, context_->bit_rate));
    if (auto l = Get<std::vector<double>>(props, kVTCompressionPropertyKey_DataRateLimits)) {
      context_->rc_max_rate = static_cast<int64_t>((*l)[0] * 8 / (*l)[1]);
      context_->rc_buffer_size = static_cast<int>(std::min<double>((*l)[0] * 8, INT32_MAX));
    }
  }
  // Pictures are not scaled, so the size must match the session's. The encoder may still refer to
  // the buffer of the previous picture; av_frame_make_writable then gives frame_ a new one, so
  // that picture is not overwritten.
  if (image->width() != width_ || image->height() != height_ ||
      av_frame_make_writable(frame_) < 0) {
    callback_(std::move(ctx), kVTParameterErr, 0, nullptr);
    return;
  }
  // The encoder was opened for planar 4:2:0, so NV12 has its interleaved chroma split into two
  // planes; other input is copied as I420.
  if (image->format() == PixelFormat::kNV12) {
    libyuv::NV12ToI420(image->planeData(0), image->planeStride(0), image->planeData(1),
                       image->planeStride(1), frame_->data[0], frame_->linesize[0], frame_->data[1],
                       frame_->linesize[1], frame_->data[2], frame_->linesize[2], width_, height_);
  } else {
    libyuv::I420Copy(image->planeData(0), image->planeStride(0), image->planeData(1),
                     image->planeStride(1), image->planeData(2), image->planeStride(2),
                     frame_->data[0], frame_->linesize[0], frame_->data[1], frame_->linesize[1],
                     frame_->data[2], frame_->linesize[2], width_, height_);
  }
  const int64_t id = next_id_++;
  // A running number stands in for the caller's time, so two pictures with equal times still have
  // different keys in pending_.
  frame_->pts = id;
  // Written for each picture because frame_ is reused; otherwise one forced key frame would force
  // the following ones too.
  frame_->pict_type = force_key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  pending_[id] = {std::move(ctx), pts};
  if (avcodec_send_frame(context_, frame_) < 0) {
    // The encoder refused the picture, so no packet will come for it. Its entry is taken out here
    // and the context goes back with the error.
    auto node = pending_.extract(id);
    callback_(std::move(node.mapped().first), kVTVideoEncoderMalfunctionErr, 0, nullptr);
    return;
  }
  AVPacket* packet = av_packet_alloc();
  // One picture in may yield no packet yet while the encoder holds it back, or several. Packets
  // are matched by number, so a callback can belong to an earlier picture than the one just sent.
  while (avcodec_receive_packet(context_, packet) == 0) {
    auto it = pending_.find(packet->pts);
    if (it == pending_.end()) {
      av_packet_unref(packet);
      continue;
    }
    // Moved into locals before the erase, which destroys the map entry.
    auto [frame_ctx, frame_pts] = std::move(it->second);
    pending_.erase(it);
    auto sample = SampleFromPacket(packet);
    av_packet_unref(packet);
    if (!sample) {
      callback_(std::move(frame_ctx), kVTVideoEncoderMalfunctionErr, 0, nullptr);
      continue;
    }
    sample->presentation_time = frame_pts;
    sample->decode_time = frame_pts;
    callback_(std::move(frame_ctx), kVTNoErr, kVTEncodeInfo_Asynchronous, std::move(sample));
  }
  av_packet_free(&packet);
}

// Turns one packet into a sample: parameter sets go to the format description, picture data to the
// sample's block. Returns null when no picture data is left or no format is known yet, and
// EncodeOnWorker reports that as an encoder malfunction.
std::shared_ptr<SampleBuffer> VTCompressionSession::SampleFromPacket(const AVPacket* packet) {
  if (codec_ == VideoCodecFourCC::kH263) {
    // One picture, its bytes as they are: H.263 has no parameter sets.
    if (!format_) format_ = VideoFormatDescription::Create(VideoCodecFourCC::kH263, width_, height_);
    if (!format_ || packet->size <= 0) return nullptr;
    auto sample = SampleBuffer::Create(
        format_, BlockBuffer::CreateWithCopy(std::vector<uint8_t>(packet->data, packet->data + packet->size)));
    sample->not_sync = (packet->flags & AV_PKT_FLAG_KEY) == 0;
    return sample;
  }
  std::vector<std::vector<uint8_t>> parameter_sets;
  std::vector<uint8_t> avcc;
  for (auto nal : SplitAnnexB({packet->data, static_cast<size_t>(packet->size)})) {
    if (nal.empty()) continue;
    const bool hevc = codec_ == VideoCodecFourCC::kHEVC;
    // The NAL type sits in different bits of the first byte: for H.264 0x67 & 0x1F is 7, an SPS;
    // for HEVC (0x40 >> 1) & 0x3F is 32, a VPS. Empty units were skipped above, so the byte
    // exists.
    const uint8_t type = hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
    if (hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8)) {
      parameter_sets.emplace_back(nal.begin(), nal.end());
    } else if (hevc ? (type == 35 || type == 39 || type == 40) : (type == 6 || type == 9)) {
      // The library's own SEI and delimiters are not part of the session's output.
      continue;
    } else {
      AppendLengthPrefixed(nal, &avcc);
    }
  }
  if (!parameter_sets.empty()) {
    // VPS, SPS, PPS (SPS, PPS for H.264): the order the format description keeps them in.
    const bool hevc = codec_ == VideoCodecFourCC::kHEVC;
    auto type = [hevc](const std::vector<uint8_t>& n) { return hevc ? (n[0] >> 1) & 0x3F : n[0] & 0x1F; };
    // Sorting by type number yields that order, 32 to 34 or 7 and 8; being stable, it keeps
    // several sets of one type in the encoder's order.
    std::stable_sort(parameter_sets.begin(), parameter_sets.end(),
                     [&](const auto& a, const auto& b) { return type(a) < type(b); });
    auto format = hevc ? VideoFormatDescription::CreateFromHEVCParameterSets(parameter_sets, 4, width_, height_)
                       : VideoFormatDescription::CreateFromH264ParameterSets(parameter_sets, 4, width_, height_);
    // Replaced only when the sets differ, so repeated headers at key frames leave successive
    // samples sharing one description. Packets without parameter sets use the last one.
    if (format && (!format_ || !format_->Equals(*format))) format_ = format;
  }
  if (!format_ || avcc.empty()) return nullptr;
  auto sample = SampleBuffer::Create(format_, BlockBuffer::CreateWithCopy(avcc));
  // The encoder's key flag decides whether decoding can start at this sample.
  sample->not_sync = (packet->flags & AV_PKT_FLAG_KEY) == 0;
  return sample;
}

int32_t VTCompressionSession::CompleteFrames() {
  // Waits until the jobs posted so far have run, their callbacks included. From within a callback
  // it returns at once, because Flush does not wait on the worker's own thread.
  worker_->Flush();
  return kVTNoErr;
}

void VTCompressionSession::Invalidate() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only sets the flag and does not wait. Later calls to set properties, prepare or encode are
  // refused, while CopyProperty still answers.
  invalid_ = true;
}

}  // namespace platform::media
