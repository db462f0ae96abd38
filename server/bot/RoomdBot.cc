/*
 * Publishes a synthetic audio and video stream as RTP: a sine tone coded with Opus and camera
 * pictures coded as H.264. tracks() describes the two streams with the same payload types and
 * SSRCs that the packets carry. start() opens the encoders and hands them to a thread; run() then
 * works in ticks of 20 ms, encoding, packetizing and passing packets to the sinks on that thread.
 * stop() ends the loop and joins.
 */
#include "server/bot/RoomdBot.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#include <opus/opus.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/rtc_base/crypto_random.h"
#include "platform/media/synthetic_camera.h"

namespace {

// Limits the NAL bytes in one packet; the 12-byte RTP header and the two FU-A bytes come on top,
// so a packet has at most 1114 bytes.
constexpr size_t kMaxPayload = 1100;

// Writes big-endian, the byte order of RTP and RTCP fields.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

std::vector<uint8_t> RtpHeader(int pt, bool marker, uint16_t seq, uint32_t ts, uint32_t ssrc) {
  std::vector<uint8_t> p(12);
  // Version 2 with no padding, extension or contributing sources, so the header is always 12
  // bytes; send() in run() relies on that size.
  p[0] = 0x80;
  p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | pt);
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  Put32(&p[4], ts);
  Put32(&p[8], ssrc);
  return p;
}

// RFC 3550 6.4.1, without report blocks: the wall clock against the stream's RTP time.
std::vector<uint8_t> SenderReport(uint32_t ssrc, uint32_t rtpTs, uint32_t packets, uint32_t octets) {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  uint64_t us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
  uint64_t seconds = us / 1000000 + 2208988800ULL;  // NTP epoch 1900
  // Fraction of a second in units of 2^-32: 500000 us gives 2147483648. The shifted value stays
  // below 2^52, so it cannot overflow.
  uint64_t fraction = ((us % 1000000) << 32) / 1000000;
  std::vector<uint8_t> p(28);
  p[0] = 0x80;
  p[1] = 200;
  // RTCP length in 32-bit words minus one: 28 / 4 - 1 = 6.
  p[3] = 6;
  Put32(&p[4], ssrc);
  Put32(&p[8], static_cast<uint32_t>(seconds));
  Put32(&p[12], static_cast<uint32_t>(fraction));
  Put32(&p[16], rtpTs);
  Put32(&p[20], packets);
  Put32(&p[24], octets);
  return p;
}

// NAL units of an Annex B stream, start codes removed.
std::vector<std::pair<const uint8_t*, size_t>> SplitAnnexB(const uint8_t* data, size_t size) {
  std::vector<std::pair<const uint8_t*, size_t>> out;
  size_t i = 0, start = std::string::npos;
  while (i + 3 <= size) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != std::string::npos) {
        // Zeros before a start code are not part of the unit; the first byte of a four-byte start
        // code is among them. 00 00 00 01 67 AA 00 00 00 01 68 gives {67 AA} and {68}.
        size_t end = i;
        while (end > start && data[end - 1] == 0) --end;
        out.emplace_back(data + start, end - start);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The pairs point into the caller's buffer, so they are valid only as long as it is.
  if (start != std::string::npos && start < size) out.emplace_back(data + start, size - start);
  return out;
}

}  // namespace

// Owns the codec objects and frees whichever were created, so start() can return at any failed
// step without cleanup of its own.
struct RoomdBot::Encoders {
  AVCodecContext* video = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  OpusEncoder* audio = nullptr;
  ~Encoders() {
    if (video) avcodec_free_context(&video);
    if (frame) av_frame_free(&frame);
    if (packet) av_packet_free(&packet);
    if (audio) opus_encoder_destroy(audio);
  }
};

// Setting bit 1 keeps both SSRCs from being 0 or 1. They are chosen here so that tracks() can be
// called before start().
RoomdBot::RoomdBot() : audioSsrc_(rtc::CreateRandomId() | 2), videoSsrc_(rtc::CreateRandomId() | 2) {}

// Joins the thread first; destroying a joinable std::thread would terminate the process.
RoomdBot::~RoomdBot() { stop(); }

std::vector<roomd::PublishedTrack> RoomdBot::tracks() const {
  roomd::PublishedTrack audio;
  audio.mid = "0";
  audio.kind = "audio";
  cricket::Codec opus;
  opus.id = kAudioPt;
  opus.name = "opus";
  opus.clockrate = 48000;
  // The RTP mapping for Opus always states two channels, although start() opens a mono encoder.
  opus.channels = 2;
  opus.SetParam("minptime", "10");
  opus.SetParam("useinbandfec", "1");
  audio.codecs = {opus};
  audio.ssrc = audioSsrc_;
  roomd::PublishedTrack video;
  video.mid = "1";
  video.kind = "video";
  cricket::Codec h264;
  h264.id = kVideoPt;
  h264.name = "H264";
  h264.clockrate = 90000;
  h264.SetParam("level-asymmetry-allowed", "1");
  // Mode 1 permits the FU-A fragments that run() sends for large NAL units.
  h264.SetParam("packetization-mode", "1");
  h264.SetParam("profile-level-id", "42e01f");
  h264.feedback = {"nack", "nack pli", "ccm fir"};
  video.codecs = {h264};
  video.ssrc = videoSsrc_;
  return {audio, video};
}

// Returns false with a text in error, if given, when an encoder is unavailable. After a successful
// start, call stop() before starting again: the running thread uses encoders_, and assigning over
// a joinable thread terminates the process.
bool RoomdBot::start(RtpSink sink, std::string* error, RtpSink rtcp) {
  // Applies to the whole process, not just this encoder.
  av_log_set_level(AV_LOG_ERROR);
  auto enc = std::make_unique<Encoders>();
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    if (error) *error = "no H.264 encoder";
    return false;
  }
  enc->video = avcodec_alloc_context3(codec);
  enc->video->width = kWidth;
  enc->video->height = kHeight;
  // Matches the RTP video clock, so pts and RTP timestamps advance by the same 90000 / 25 = 3600
  // per frame.
  enc->video->time_base = {1, 90000};
  enc->video->framerate = {25, 1};
  enc->video->pix_fmt = AV_PIX_FMT_NV12;
  enc->video->bit_rate = 600000;
  enc->video->gop_size = 25;
  // Without B-frames packets leave in display order, so their timestamps rise steadily.
  enc->video->max_b_frames = 0;
  av_opt_set(enc->video->priv_data, "preset", "ultrafast", 0);
  // No lookahead delay: the packets of a frame come out right after it is sent, which lets run()
  // stamp them with the current frame's time.
  av_opt_set(enc->video->priv_data, "tune", "zerolatency", 0);
  av_opt_set(enc->video->priv_data, "profile", "baseline", 0);
  av_opt_set(enc->video->priv_data, "forced-idr", "1", 0);  // a requested key frame is an IDR
  if (avcodec_open2(enc->video, codec, nullptr) < 0) {
    if (error) *error = "H.264 encoder did not open";
    return false;
  }
  enc->frame = av_frame_alloc();
  enc->frame->format = AV_PIX_FMT_NV12;
  enc->frame->width = kWidth;
  enc->frame->height = kHeight;
  enc->packet = av_packet_alloc();
  int err = 0;
  enc->audio = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
  if (!enc->audio || err != OPUS_OK) {
    if (error) *error = "Opus encoder did not open";
    return false;
  }
  // Stored only once everything is open, and before the thread starts, because run() uses it from
  // there.
  encoders_ = std::move(enc);
  stop_ = false;
  thread_ = std::thread([this, sink = std::move(sink), rtcp = std::move(rtcp)] { run(sink, rtcp); });
  return true;
}

void RoomdBot::stop() {
  stop_ = true;
  // The loop checks the flag once per tick, so the join normally waits about 20 ms at most.
  if (thread_.joinable()) thread_.join();
}

void RoomdBot::run(RtpSink sink, RtpSink rtcp) {
  auto camera = platform::media::SyntheticCamera::Create(kWidth, kHeight);
  // Without a camera the thread ends at once and sends no audio either.
  if (!camera) return;
  Encoders& enc = *encoders_;
  uint16_t audioSeq = static_cast<uint16_t>(rtc::CreateRandomId()), videoSeq = static_cast<uint16_t>(rtc::CreateRandomId());
  uint32_t audioTs = rtc::CreateRandomId(), videoTs0 = rtc::CreateRandomId();
  double phase = 0;
  uint32_t audioPackets = 0, audioOctets = 0, videoPackets = 0, videoOctets = 0;
  // Counts packets and payload bytes for the sender reports; the 12 header bytes are left out, as
  // RFC 3550 defines the octet count.
  auto send = [&](std::vector<uint8_t> p, bool video) {
    (video ? videoPackets : audioPackets) += 1;
    (video ? videoOctets : audioOctets) += static_cast<uint32_t>(p.size() - 12);
    sink(std::move(p));
  };
  auto next = std::chrono::steady_clock::now();
  for (uint64_t tick = 0; !stop_; ++tick) {
    // 20 ms of tone.
    int16_t pcm[960];
    // 960 samples at 48000 Hz are 20 ms. The phase carries over between ticks, so the tone has no
    // jump at packet borders.
    for (auto& s : pcm) {
      s = static_cast<int16_t>(8000 * std::sin(phase));
      phase += 2 * M_PI * 440 / 48000;
    }
    uint8_t opus[1500];
    int n = opus_encode(enc.audio, pcm, 960, opus, sizeof(opus));
    if (n > 0) {
      auto p = RtpHeader(kAudioPt, tick == 0, audioSeq++, audioTs, audioSsrc_);
      p.insert(p.end(), opus, opus + n);
      send(std::move(p), false);
    }
    // Advances even when nothing was sent, so the timestamps keep pace with the ticks.
    audioTs += 960;

    // Every second tick is 40 ms, hence 25 pictures per second.
    if (tick % 2 == 0) {
      auto image = camera->NextFrame();
      uint64_t frameNo = tick / 2;
      // The planes still belong to the image, which must live until the frame has been sent.
      enc.frame->data[0] = image->planeData(0);
      enc.frame->linesize[0] = image->planeStride(0);
      enc.frame->data[1] = image->planeData(1);
      enc.frame->linesize[1] = image->planeStride(1);
      enc.frame->pts = static_cast<int64_t>(frameNo * 3600);
      // The exchange reads and clears the request in one step, so one request forces one key frame
      // and a request arriving meanwhile is kept for the next picture.
      enc.frame->pict_type = keyFrameRequested_.exchange(false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      uint32_t ts = videoTs0 + static_cast<uint32_t>(frameNo * 3600);
      if (avcodec_send_frame(enc.video, enc.frame) >= 0) {
        while (avcodec_receive_packet(enc.video, enc.packet) >= 0) {
          if (enc.packet->flags & AV_PKT_FLAG_KEY) ++keyFrames_;
          auto nals = SplitAnnexB(enc.packet->data, static_cast<size_t>(enc.packet->size));
          for (size_t i = 0; i < nals.size(); ++i) {
            const auto [nal, len] = nals[i];
            if (len == 0) continue;
            // The marker bit goes on the last packet of a picture and tells the receiver that it
            // is complete.
            bool lastNal = i + 1 == nals.size();
            if (len <= kMaxPayload) {
              auto p = RtpHeader(kVideoPt, lastNal, videoSeq++, ts, videoSsrc_);
              p.insert(p.end(), nal, nal + len);
              send(std::move(p), true);
              continue;
            }
            // FU-A (RFC 6184 5.8).
            uint8_t header = nal[0];
            // The NAL header byte is not sent as such; its bits are spread over the two FU bytes.
            // A 2500-byte unit with header 0x65 leaves 2499 bytes, cut into 1100, 1100 and 299,
            // with indicator 0x7C and FU headers 0x85, 0x05 and 0x45.
            size_t off = 1;
            while (off < len) {
              size_t chunk = std::min(kMaxPayload, len - off);
              bool first = off == 1, last = off + chunk == len;
              auto p = RtpHeader(kVideoPt, last && lastNal, videoSeq++, ts, videoSsrc_);
              p.push_back(static_cast<uint8_t>((header & 0xe0) | 28));
              p.push_back(static_cast<uint8_t>((first ? 0x80 : 0) | (last ? 0x40 : 0) | (header & 0x1f)));
              p.insert(p.end(), nal + off, nal + off + chunk);
              send(std::move(p), true);
              off += chunk;
            }
          }
          // Releases the data that the NAL pointers refer to, so it must come after the last of
          // them is sent.
          av_packet_unref(enc.packet);
        }
      }
      ++frames_;
    }
    // Once per second, first after half a second. Both streams start at random timestamps, so a
    // receiver needs these reports to align sound and picture.
    if (rtcp && tick % 50 == 25) {
      rtcp(SenderReport(audioSsrc_, audioTs, audioPackets, audioOctets));
      // One tick is 90000 * 0.02 = 1800 video clock units; tick 25 gives 45000, half a second.
      rtcp(SenderReport(videoSsrc_, videoTs0 + static_cast<uint32_t>(tick * 1800), videoPackets, videoOctets));
    }
    // Deadlines are absolute, so encoding time does not add up as drift; after a late tick the
    // next sleeps are shorter until the schedule is met.
    next += std::chrono::milliseconds(20);
    std::this_thread::sleep_until(next);
  }
}
