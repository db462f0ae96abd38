/*
 * Checks the RTCP an audio channel sends when it is told to say goodbye, by capturing the packets
 * in a fake transport. Two media sections set up the channel, SendRtcpBye() is called, and the
 * captured bytes are compared. Network tasks run inline, so the packet can be inspected as soon as
 * the call returns.
 */
#include <gtest/gtest.h>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_media_channel.h"
#include "engine/pc/rtp_demuxer.h"

namespace webrtc {
namespace {

class RecordingTransport : public RtpPacketTransport {
 public:
  bool SendRtpPacket(std::vector<uint8_t>) override { return true; }
  // The packet is stored before the result is returned, so a send that reports failure is counted
  // too.
  bool SendRtcpPacket(std::vector<uint8_t> p) override {
    rtcp.push_back(std::move(p));
    return ok;
  }
  bool IsReadyToSend() const override { return true; }
  std::vector<std::vector<uint8_t>> rtcp;
  bool ok = true;
};

cricket::MediaSection Section(uint32_t ssrc, cricket::MediaDirection d) {
  cricket::MediaSection m;
  m.media = "audio";
  m.mid = "0";
  m.direction = d;
  m.codecs.push_back({111, "opus", 48000, 2, {}, {}, true});
  // An SSRC of 0 leaves the list empty, which describes a side that sends nothing.
  if (ssrc) m.ssrcs.push_back({ssrc, "cname", "c"});
  return m;
}

AudioMediaChannel::Dependencies Deps() {
  AudioMediaChannel::Dependencies deps;
  deps.encoder_factory = CreateBuiltinAudioEncoderFactory();
  deps.decoder_factory = CreateBuiltinAudioDecoderFactory();
  deps.mixer = std::make_shared<AudioMixer>();
  deps.post_to_network = [](std::function<void()> f) { f(); };
  return deps;
}

TEST(AudioChannelTeardown, ReceiveStreamSendsReceiverReportAndByeBeforeDetach) {
  RecordingTransport transport;
  AudioMediaChannel channel(Deps());
  channel.SetRtpTransport(&transport);
  ASSERT_TRUE(channel.SetNegotiatedContent(Section(1111, cricket::MediaDirection::kSendRecv),
                                           Section(2222, cricket::MediaDirection::kSendRecv)));
  channel.SendRtcpBye();
  ASSERT_EQ(transport.rtcp.size(), 1u);
  // This refers into the transport's vector, which the next send may reallocate, so it must not be
  // used after that.
  const auto& p = transport.rtcp[0];
  ASSERT_GE(p.size(), 8u);
  EXPECT_EQ(p[1], 201);  // RR first, then the BYE
  EXPECT_EQ(RtpDemuxer::RtcpSsrcs(p), (std::vector<uint32_t>{1111, 2222, 1111}));
  // A BYE with one SSRC is 8 bytes long and has its packet type in the second byte, hence size -
  // 7.
  EXPECT_EQ(p[p.size() - 7], 203);
  // A failed send only logs; without a receive stream nothing is sent.
  transport.ok = false;
  channel.SendRtcpBye();
  AudioMediaChannel send_only(Deps());
  send_only.SetRtpTransport(&transport);
  ASSERT_TRUE(send_only.SetNegotiatedContent(Section(1111, cricket::MediaDirection::kSendOnly),
                                             Section(0, cricket::MediaDirection::kRecvOnly)));
  send_only.SendRtcpBye();
  // Two packets: the first one and the one whose send failed. The send-only channel added none.
  EXPECT_EQ(transport.rtcp.size(), 2u);
  channel.SetRtpTransport(nullptr);
  send_only.SetRtpTransport(nullptr);
}

}  // namespace
}  // namespace webrtc
