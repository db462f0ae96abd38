#include "engine/pc/udp_player_sdp.h"

#include <initializer_list>

#include "engine/rtc_base/field_trial.h"

namespace webrtc {

namespace {

const std::string kE = "http://www.webrtc.org/experiments/rtp-hdrext/";
const std::string kTw = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
// Fixed ICE passwords of the canned descriptions; they name no real credential.
const std::string kOfferIcePwd = "Tq7vLmWx2ZpKd9RbYs3NcUf6";
const std::string kAnswerIcePwd = "5c9a0f37d2b86e41a7c3f059b1d84e26";

void Lines(std::string& out, std::initializer_list<std::string> lines) {
  for (const auto& l : lines) out += l + "\r\n";
}

void AudioHead(std::string& out) {
  const std::string pt =
      field_trial::FindFullName("MRTC.Audio.SampleRate") == "44100" ? "112" : "96";
  const std::string rate = pt == "112" ? "44100" : "48000";
  Lines(out, {"m=audio 9 RTP/AVPF " + pt, "c=IN IP4 0.0.0.0",
              "a=rtpmap:" + pt + " MP4A-ADTS/" + rate + "/2", "a=fmtp:" + pt + " cpresent=1",
              "a=rtcp:9 IN IP4 0.0.0.0", "a=rtcp-fb:" + pt + " nack"});
}

void VideoHead(std::string& out) {
  if (field_trial::FindFullName("MRTC.Video.Codec.Type") == "h265") {
    Lines(out, {"m=video 9 RTP/AVPF 100 101", "c=IN IP4 0.0.0.0", "a=rtpmap:100 H265/90000",
                "a=rtpmap:101 rtx/90000", "a=fmtp:101 apt=100", "a=rtcp:9 IN IP4 0.0.0.0",
                "a=rtcp-fb:100 ccm fir", "a=rtcp-fb:100 nack", "a=rtcp-fb:100 transport-cc"});
  } else {
    Lines(out, {"m=video 9 RTP/AVPF 127 97", "c=IN IP4 0.0.0.0", "a=rtpmap:127 H264/90000",
                "a=rtpmap:97 rtx/90000",
                "a=fmtp:127 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c34",
                "a=fmtp:97 apt=127", "a=rtcp:9 IN IP4 0.0.0.0", "a=rtcp-fb:127 ccm fir",
                "a=rtcp-fb:127 nack", "a=rtcp-fb:127 transport-cc"});
  }
}

void AnswerSection(std::string& out, const std::string& mid, const std::string& track,
                   const std::string& candidate) {
  Lines(out, {"a=extmap:2 " + kE + "abs-send-time", "a=extmap:3 " + kTw,
              "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid", "a=mid:" + mid,
              "a=msid:WNkziJmS0IDI6y/Q 0d6853ae-0f45-45f1-b6c1-072c6e375ad" + track, "a=sendonly",
              "a=ice-ufrag:efdea911d6b64cb78bcdf970eef3ae71", "a=ice-pwd:" + kAnswerIcePwd,
              candidate, "a=end-of-candidates"});
}

bool PlayerOn() { return field_trial::IsEnabled("MRTC.Instance.Player"); }

}  // namespace

std::string MockDescriptionForOffer() {
  std::string o;
  Lines(o, {"v=0", "o=- 2139195777390589426 2 IN IP4 127.0.0.1", "s=-", "t=0 0",
            "a=group:BUNDLE audio video", "a=msid-semantic: WMS",
            "m=audio 9 RTP/AVPF 0 8 96 112 110", "c=IN IP4 0.0.0.0", "a=rtcp:9 IN IP4 0.0.0.0",
            "a=ice-ufrag:R6q3", "a=ice-pwd:" + kOfferIcePwd, "a=ice-options:trickle renomination",
            "a=mid:audio", "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level",
            "a=extmap:2 " + kE + "abs-send-time", "a=extmap:3 " + kTw,
            "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid", "a=recvonly", "a=rtcp-mux",
            "a=rtpmap:0 PCMU/8000", "a=rtpmap:8 PCMA/8000", "a=rtcp-fb:96 nack",
            "a=rtcp-fb:110 nack", "a=rtpmap:96 MP4A-ADTS/48000/2", "a=rtpmap:112 MP4A-ADTS/44100/2",
            "a=rtpmap:110 telephone-event/48000",
            "m=video 9 RTP/AVPF 127 97 98 99 100 101 102 103 104 105 106 35", "c=IN IP4 0.0.0.0",
            "a=rtcp:9 IN IP4 0.0.0.0", "a=ice-ufrag:R6q3", "a=ice-pwd:" + kOfferIcePwd,
            "a=ice-options:trickle renomination", "a=mid:video",
            "a=extmap:14 urn:ietf:params:rtp-hdrext:toffset", "a=extmap:2 " + kE + "abs-send-time",
            "a=extmap:8 " + kE + "decoding-timestamp", "a=extmap:9 " + kE + "video-composition-time",
            "a=rtpmap:127 H264/90000", "a=rtcp-fb:127 transport-cc", "a=rtcp-fb:127 ccm fir",
            "a=rtcp-fb:127 nack", "a=rtcp-xr:rcvr-rtt=all:10000",
            "a=fmtp:127 bframe-enabled=1;level-asymmetry-allowed=1;packetization-mode=1;"
            "profile-level-id=640c34",
            "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=127", "a=rtpmap:98 H264/90000",
            "a=rtcp-fb:98 transport-cc", "a=rtcp-fb:98 ccm fir", "a=rtcp-fb:98 nack",
            "a=rtcp-xr:rcvr-rtt=all:10000",
            "a=fmtp:98 bframe-enabled=1;level-asymmetry-allowed=1;packetization-mode=1;"
            "profile-level-id=42e034",
            "a=rtpmap:99 rtx/90000", "a=fmtp:99 apt=98", "a=rtpmap:104 red/90000",
            "a=rtpmap:105 rtx/90000", "a=fmtp:105 apt=104", "a=rtpmap:106 ulpfec/90000",
            "a=rtpmap:35 flexfec-03/90000", "a=rtcp-fb:35 transport-cc",
            "a=fmtp:35 repair-window=10000000", "a=extmap:13 urn:3gpp:video-orientation",
            "a=extmap:3 " + kTw, "a=extmap:12 " + kE + "playout-delay",
            "a=extmap:11 " + kE + "video-content-type", "a=extmap:7 " + kE + "video-timing",
            "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid", "a=recvonly", "a=rtcp-mux",
            "a=rtcp-rsize", "a=rtpmap:100 H265/90000", "a=rtcp-fb:100 goog-remb",
            "a=rtcp-fb:100 transport-cc", "a=rtcp-fb:100 ccm fir", "a=rtcp-fb:100 nack",
            "a=fmtp:100 bframe-enabled=1;packetization-mode=1", "a=rtpmap:101 rtx/90000",
            "a=fmtp:101 apt=100", "a=rtpmap:102 red/90000", "a=rtpmap:103 rtx/90000",
            "a=fmtp:103 apt=102"});
  return o;
}

std::string MockDescriptionForAnswer(const std::string& media_server_ipv4) {
  const std::string candidate =
      "a=candidate:udpcandidate 1 udp 1076302079 " + media_server_ipv4 + " 1052 typ host";
  std::string a;
  Lines(a, {"v=0", "o=- 1200 1 IN IP4 0.0.0.0", "s=-", "i=Mirel Cloud YSS RTC Streaming Service",
            "t=0 0", "a=ice-lite", "a=msid-semantic: WMS *", "a=group:BUNDLE audio video"});
  AudioHead(a);
  AnswerSection(a, "audio", "2", candidate);
  Lines(a, {"a=ssrc:227373020 cname:WNkziJmS0IDI6y/Q", "a=rtcp-mux"});
  VideoHead(a);
  AnswerSection(a, "video", "1", candidate);
  Lines(a, {"a=ssrc:707373061 cname:WNkziJmS0IDI6y/Q", "a=ssrc:262907929 cname:WNkziJmS0IDI6y/Q",
            "a=ssrc-group:FID 707373061 262907929", "a=rtcp-mux", "a=rtcp-rsize"});
  return a;
}

std::optional<std::string> PlayerSdpForType(SdpType type, const std::optional<std::string>& sdp) {
  if (PlayerOn() && type == SdpType::kAnswer && !sdp) return MockDescriptionForAnswer();
  return sdp;
}

std::optional<std::string> PlayerSdpForNative(SdpType type, const std::string& native_sdp) {
  if (!(PlayerOn() && field_trial::IsEnabled("MRTC.Player.SingalOverUDP"))) return native_sdp;
  if (type == SdpType::kOffer) return MockDescriptionForOffer();
  return PlayerSdpForType(type, std::nullopt);
}

}  // namespace webrtc
