// Packet buffer and frame buffer insertion with the loss bookkeeping (missing-packet times,
// GOP figures, jitter-buffer statistics): 30 fps of 8-packet frames, a key frame every 60
// frames, 2% of packets arriving 40 ms late as resends.
#include <benchmark/benchmark.h>

#include "engine/modules/video_coding/frame_buffer.h"
#include "engine/modules/video_coding/rtp_seq_num_ref_finder.h"
#include "engine/modules/video_coding/packet_buffer.h"
#include "engine/modules/video_coding/timing.h"

namespace {

using webrtc::video_coding::ReceivedVideoPacket;

ReceivedVideoPacket Packet(int64_t seq, uint32_t ts, bool marker, bool key, int64_t now) {
  ReceivedVideoPacket p;
  p.seq_num = seq;
  p.timestamp = ts;
  p.marker = marker;
  p.receive_time_ms = now;
  p.video_header.codec = webrtc::kVideoCodecGeneric;
  p.video_header.frame_type = key ? webrtc::VideoFrameType::kVideoFrameKey : webrtc::VideoFrameType::kVideoFrameDelta;
  p.payload.assign(1100, 0x5A);
  return p;
}

void BM_JitterBufferInsert(benchmark::State& state) {
  constexpr int kPacketsPerFrame = 8;
  for (auto _ : state) {
    webrtc::VCMTiming timing;
    webrtc::video_coding::PacketBuffer packets;
    // The clock callback returns a constant, so the real time of day does not vary the work
    // between rounds.
    webrtc::video_coding::FrameBuffer frames(&timing, [] { return int64_t{1700000000000}; });
    webrtc::video_coding::RtpSeqNumRefFinder refs;
    packets.SetTiming(&timing);
    int64_t seq = 1000;
    std::vector<ReceivedVideoPacket> late;
    size_t released = 0;
    // Takes one insertion through the whole path: completed frames go to the reference finder,
    // which may hand back several or none, and those go into the frame buffer. The buffer is then
    // emptied of all it will release, so it doesn't pile up over the run.
    auto insert = [&](webrtc::video_coding::PacketBuffer::InsertResult result, int64_t now) {
      for (auto& frame : result.frames) {
        for (auto& ready : refs.ManageFrame(std::move(frame))) frames.InsertFrame(std::move(ready), now);
      }
      while (frames.NextFrame(now + 100, nullptr)) ++released;
    };
    for (int f = 0; f < 900; ++f) {
      // Frame f arrives at f * 33 ms, and its timestamp moves by 3000, which is 90000 / 30 ticks
      // of the RTP video clock.
      const int64_t now = f * 33;
      for (int i = 0; i < kPacketsPerFrame; ++i, ++seq) {
        auto p = Packet(seq, static_cast<uint32_t>(f * 3000), i + 1 == kPacketsPerFrame, f % 60 == 0, now);
        // Holds back one packet in 50, leaving a gap in the numbers. The first is 1007, the marker
        // packet of frame 0 (1000 to 1007), so that frame is completed only by its resend.
        if (seq % 50 == 7) {
          late.push_back(std::move(p));
          continue;
        }
        insert(packets.InsertPacket(std::move(p)), now);
      }
      for (auto& p : late) {
        p.receive_time_ms = now + 40;
        insert(packets.InsertPacket(std::move(p)), now + 40);
      }
      // The packets were moved from, so they must go before the next frame, or they would be
      // inserted again.
      late.clear();
    }
    benchmark::DoNotOptimize(released);
  }
  state.SetItemsProcessed(state.iterations() * 900 * kPacketsPerFrame);
}
BENCHMARK(BM_JitterBufferInsert)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
