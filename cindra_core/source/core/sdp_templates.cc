/*
 * Assembles three kinds of session description from fixed text: the publisher answer, the
 * subscribe offer and the subscribe answer. A section is an m= line, a body, a codec block and,
 * with FEC, the flexfec lines; a data section has no codec block. Publisher media sections are
 * formatted straight into the output, while subscribe sections are built once and copied for each
 * stream with their mid and track ids replaced as text. Mids count up from 0 in the order of
 * writing, and the BUNDLE line in the header, written first, must list exactly those numbers.
 */
#include "cindra_core/source/core/sdp_templates.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cindra_core/source/log/cindra_log.h"

namespace {

#define EXAMPLE_IP "192.0.2.10"
#define EXAMPLE_FINGERPRINT                                                                    \
  "a=fingerprint:sha-256 6B:8B:F0:65:5F:78:E2:51:3B:AC:6F:F3:3F:46:1B:35:DC:B8:5F:64:1A:24:C2:" \
  "43:F0:A1:58:D0:A1:2C:19:08\r\n"
#define EXAMPLE_CONNECTION "c=IN IP4 " EXAMPLE_IP "\r\n"
#define EXAMPLE_CANDIDATE "a=candidate:1 1 udp 2013266431 " EXAMPLE_IP " 8610 typ host\r\n"
#define ICE_OPTIONS "a=ice-options:trickle\r\n"
#define TWCC_URI "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01"
#define SUB_ICE "a=ice-ufrag:WiQg\r\na=ice-pwd:Vb7sNy3QhKe5TgZ2wMf8RjC4\r\n"

// No space stands before %s because BundleText puts one in front of each mid.
const char kPublisherHeader[] =
    "v=0\r\n"
    "o=- 5087319274472517766 2 IN IP4 " EXAMPLE_IP "\r\n"
    "s=VideoRoom 1867284954\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE%s\r\n"
    "a=msid-semantic: WMS janus\r\n";

const char kSubscribeHeader[] =
    "v=0\r\n"
    "o=- 3956231471104 1 IN IP4 " EXAMPLE_IP "\r\n"
    "s=VideoRoom 498187233001472\r\n"
    "t=0 0\r\n"
    "a=msid-semantic: WMS janus\r\n"
    "a=group:BUNDLE%s\r\n";

// This body is joined to the video m= line and used as one printf format, so its %d takes the
// third argument, after the payload number and the FEC text. A literal percent sign added here
// would have to be doubled.
const char kPublisherVideoBody[] =
    EXAMPLE_CONNECTION
    "a=setup:passive\r\n"
    "a=mid:%d\r\n"
    "a=sendrecv\r\n"
    "a=rtcp-xr\r\n"
    "a=rtcp-mux\r\n"
    "a=ice-ufrag:FyIE\r\n"
    "a=ice-pwd:Pz6dJx9CmWr3YkH5tLb2QnG7\r\n" ICE_OPTIONS EXAMPLE_FINGERPRINT
    "a=extmap:4 " TWCC_URI "\r\n"
    "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:mid\r\n" EXAMPLE_CANDIDATE;

// Joined to the audio m= line as one format; that line has a single conversion, so the mid is the
// second argument here.
const char kPublisherAudioBody[] =
    EXAMPLE_CONNECTION
    "a=mid:%d\r\n"
    "a=sendrecv\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-xr\r\n"
    "a=ice-ufrag:Y9na\r\n"
    "a=ice-pwd:Rm4kWq8ZtPa2HcX6nJd9LuE3\r\n" ICE_OPTIONS
    "a=setup:passive\r\n" EXAMPLE_FINGERPRINT
    "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level vad=on\r\n"
    "a=extmap:4 " TWCC_URI "\r\n"
    "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:mid\r\n" EXAMPLE_CANDIDATE;

// Unlike the two bodies above, this one is never a format: WithMid replaces the %d as text.
const char kPublisherDataBody[] =
    EXAMPLE_CONNECTION
    "a=setup:passive\r\n"
    "a=mid:%d\r\n"
    "a=sendrecv\r\n"
    "a=ice-ufrag:Y9na\r\n"
    "a=ice-pwd:Rm4kWq8ZtPa2HcX6nJd9LuE3\r\n" ICE_OPTIONS EXAMPLE_FINGERPRINT
    "a=sctp-port:5000\r\n"
    "a=sctmap:5000 webrtc-datachannel 16\r\n" EXAMPLE_CANDIDATE;

// Carries its own m= line, so the mode given to make_subscribe_offer does not alter it.
// BuildSection formats that line alone and leaves the mid marker for WithMid.
const char kSubscribeOfferAudio[] =
    "m=audio 9 RTP/SAVPF %d\r\n" EXAMPLE_CONNECTION
    "a=feedstream-key:1319_0\r\n"
    "a=sendonly\r\n"
    "a=mid:%d\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-xr\r\n" SUB_ICE ICE_OPTIONS EXAMPLE_FINGERPRINT
    "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
    "a=setup:actpass\r\n"
    "a=ssrc:400575945 cname:janusaudio\r\n"
    "a=ssrc:400575945 msid:janus janusa0\r\n"
    "a=ssrc:400575945 mslabel:janus\r\n"
    "a=ssrc:400575945 label:janusa0\r\n" EXAMPLE_CANDIDATE;

const char kSubscribeOfferVideo[] =
    "m=video 9 RTP/SAVPF %d %s\r\n" EXAMPLE_CONNECTION
    "a=feedstream-key:1319_1\r\n"
    "a=sendonly\r\n"
    "a=mid:%d\r\n"
    "a=extmap:8 urn:ietf:params:rtp-hdrext:mrtc_ext_sli\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-xr\r\n" SUB_ICE ICE_OPTIONS EXAMPLE_FINGERPRINT "a=setup:actpass\r\n";

const char kSubscribeOfferData[] =
    EXAMPLE_CONNECTION
    "a=setup:actpass\r\n"
    "a=mid:%d\r\n"
    "a=sendonly\r\n" SUB_ICE ICE_OPTIONS EXAMPLE_FINGERPRINT
    "a=sctmap:5000 webrtc-datachannel 16\r\n" EXAMPLE_CANDIDATE;

// The argument must be a string literal, since the lines are joined by literal concatenation.
#define VIDEO_SSRC_LINES(ssrc)                 \
  "a=ssrc:" ssrc " cname:janusvideo\r\n"       \
  "a=ssrc:" ssrc " msid:janus janusv0\r\n"     \
  "a=ssrc:" ssrc " mslabel:janus\r\n"          \
  "a=ssrc:" ssrc " label:janusv0\r\n"

const char kSubscribeVideoSsrcs[] = VIDEO_SSRC_LINES("178340844") EXAMPLE_CANDIDATE;
// Both SSRCs named in the group have their own set of lines, so each has a record that can later
// be given a real number.
const char kSubscribeVideoSsrcsFec[] =
    "a=rtpmap:35 flexfec-03/90000\r\n"
    "a=ssrc-group:FEC-FR 741952737 178340844\r\n" VIDEO_SSRC_LINES("741952737")
        VIDEO_SSRC_LINES("178340844") EXAMPLE_CANDIDATE;

const char kSubscribeAnswerVideoBody[] =
    EXAMPLE_CONNECTION
    "a=feedstream-key:1319_1\r\n"
    "a=recvonly\r\n"
    "a=mid:%d\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-xr\r\n" SUB_ICE ICE_OPTIONS EXAMPLE_FINGERPRINT
    "a=setup:active\r\n"
    "a=extmap:5 http://www.webrtc.org/experiments/rtp-hdrext/playout-delay\r\n" EXAMPLE_CANDIDATE;

const char kSubscribeAnswerAudioBody[] =
    EXAMPLE_CONNECTION
    "a=feedstream-key:1319_0\r\n"
    "a=recvonly\r\n"
    "a=mid:%d\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-xr\r\n" SUB_ICE ICE_OPTIONS EXAMPLE_FINGERPRINT
    "a=setup:active\r\n"
    "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n" EXAMPLE_CANDIDATE;

const char kSubscribeAnswerDataBody[] =
    EXAMPLE_CONNECTION SUB_ICE
    "a=ice-options:trickle renomination\r\n" EXAMPLE_FINGERPRINT
    "a=setup:active\r\n"
    "a=mid:%d\r\n"
    "a=recvonly\r\n"
    "a=sctp-port:5000\r\n"
    "a=max-message-size:262144\r\n";

// Payload 35 is written out here and also passed as the text "35" for the m= line; the two must
// change together, or the m= line names a payload that has no rtpmap.
const char kFlexfecBlock[] =
    "a=rtpmap:35 flexfec-03/90000\r\n"
    "a=rtcp-fb:35 goog-remb\r\n"
    "a=rtcp-fb:35 transport-cc\r\n"
    "a=fmtp:35 repair-window=10000000\r\n";

// The payload has to be a string literal, as it is pasted between the pieces of each line.
#define VIDEO_FB(pt)                 \
  "a=rtcp-fb:" pt " transport-cc\r\n" \
  "a=rtcp-fb:" pt " ccm fir\r\n"      \
  "a=rtcp-fb:" pt " goog-remb\r\n"    \
  "a=rtcp-fb:" pt " nack\r\n"         \
  "a=rtcp-fb:" pt " nack pli\r\n"

// The payload numbers in these blocks are fixed, while the m= line prints the caller's video_pt.
// They agree only if the caller passes 96 for h264, 102 for h265, 98 for h263 and 26 for jpeg. The
// two %s take the asymmetry text and the level.
const char kH264Block[] =
    "a=rtpmap:96 H264/90000\r\n" VIDEO_FB("96") "a=fmtp:96 %sprofile-level-id=%s;packetization-mode=1\r\n";
const char kH265Block[] = "a=rtpmap:102 H265/90000\r\n" VIDEO_FB("102");
const char kH263Block[] = "a=rtpmap:98 H263/90000\r\n" VIDEO_FB("98");
const char kJpegBlock[] = "a=rtpmap:26 JPEG/90000\r\n" VIDEO_FB("26");

// Chooses what differs between the descriptions: feedback lines for audio, the asymmetry parameter
// for H.264 and the SSRC lines for video.
enum class Family { kPublisherAnswer, kSubscribeOffer, kSubscribeAnswer };

// A null pointer and an empty string count alike, which lets callers omit a codec and get the
// default.
bool IsEmpty(const char* s) { return !s || !*s; }

// Returns a printf format with two conversions, the payload number and the FEC payload text, which
// is "35" or empty. A mode other than "dtls" or "sdes" gives the plain RTP/AVPF profile, without
// media encryption.
std::string VideoMediaLine(const std::string& mode) {
  if (mode == "dtls") return "m=video 9 UDP/TLS/RTP/SAVPF %d %s\r\n";
  if (mode == "sdes") return "m=video 9 RTP/SAVPF %d %s\r\n";
  return "m=video 9 RTP/AVPF %d %s\r\n";
}

// The same choice of profile as for video, but with one conversion, because audio has no FEC
// payload.
std::string AudioMediaLine(const std::string& mode) {
  if (mode == "dtls") return "m=audio 9 UDP/TLS/RTP/SAVPF %d\r\n";
  if (mode == "sdes") return "m=audio 9 RTP/SAVPF %d\r\n";
  return "m=audio 9 RTP/AVPF %d\r\n";
}

// Holds no conversion, since a data section lists no payload numbers. Only DTLS has a line of its
// own; "sdes" and every other mode share the second one.
std::string DataMediaLine(const std::string& mode) {
  if (mode == "dtls") return "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";
  return "m=application 9 SCTP webrtc-datachannel\r\n";
}

// The audio codec block; the subscribe answer carries no feedback lines.
std::string AudioBlock(const char* codec, Family family, const char* who) {
  const bool answer = family == Family::kSubscribeAnswer;
  // The comparison below is exact and case-sensitive: "opus" is found, "OPUS" is not.
  std::string name = IsEmpty(codec) ? "opus" : codec;
  struct Entry {
    const char* name;
    const char* rtpmap;
    const char* offer_extra;
  };
  // The null for opus is never read: the loop returns the opus text before it reaches offer_extra,
  // and appending a null pointer to a string would be undefined. A new entry therefore needs real
  // text there, even if empty. As with video, the payload numbers are fixed and must equal the
  // audio_pt given by the caller.
  static const Entry kEntries[] = {
      {"opus", "a=rtpmap:111 opus/48000/2\r\n", nullptr},
      {"pcmu", "a=rtpmap:0 PCMU/8000\r\n", "a=rtcp-fb:0 nack\r\n"},
      {"pcma", "a=rtpmap:8 PCMA/8000\r\n", "a=rtcp-fb:8 nack\r\n"},
      {"g722", "a=rtpmap:9 G722/8000\r\n", "a=rtcp-fb:9 nack\r\n"},
      {"amr-wb", "a=rtpmap:98 AMR-WB/16000\r\n", "a=rtcp-fb:98 nack\r\n"},
  };
  for (const Entry& e : kEntries) {
    if (name != e.name) continue;
    cindra_log(CINDRA_LOG_INFO, "%s, use %s", who, e.name);
    if (name == "opus") {
      if (answer) return "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n";
      return "a=rtpmap:111 opus/48000/2\r\na=rtcp-fb:111 transport-cc\r\n"
             "a=fmtp:111 minptime=10;useinbandfec=1\r\na=rtcp-fb:111 nack\r\n";
    }
    return answer ? std::string(e.rtpmap) : std::string(e.rtpmap) + e.offer_extra;
  }
  // An unknown codec adds nothing and logs nothing, so the section keeps its m= line without an
  // rtpmap from here.
  return std::string();
}

std::string VideoBlock(const char* codec, const std::string& level, Family family, const char* who) {
  std::string name = IsEmpty(codec) ? "h264" : codec;
  if (name == "h264") {
    cindra_log(CINDRA_LOG_TRACE, "%s, use h264, level:%s", who, level.c_str());
    // For level 42e01f an answer gets "a=fmtp:96
    // level-asymmetry-allowed=1;profile-level-id=42e01f;packetization-mode=1"; the subscribe offer
    // goes straight from the payload number to profile-level-id.
    const char* asymmetry = family == Family::kSubscribeOffer ? "" : "level-asymmetry-allowed=1;";
    return format_string(kH264Block, asymmetry, level.c_str());
  }
  // The level is used for H.264 alone; the other blocks are constant text and are returned without
  // formatting.
  const char* block = nullptr;
  if (name == "h265") block = kH265Block;
  if (name == "h263") block = kH263Block;
  if (name == "jpeg") block = kJpegBlock;
  if (!block) return std::string();
  cindra_log(CINDRA_LOG_TRACE, "%s, use %s", who, name.c_str());
  return block;
}

// Copies a section template line by line, formatting its m= line with the payload numbers.
bool BuildSection(const std::string& tmpl, int pt, const char* fec_pt, bool video, std::string* out) {
  size_t start = 0;
  while (start < tmpl.size()) {
    size_t end = tmpl.find('\n', start);
    // A last line without a newline still counts: it ends at the end of the text, and start then
    // moves past the size and stops the loop.
    if (end == std::string::npos) end = tmpl.size();
    std::string line = tmpl.substr(start, end - start);
    start = end + 1;
    // Line endings are removed here and written back as CRLF, so a template with bare newlines
    // gives the same output.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Every line must look like "x=...", so a blank line is refused too. Lines copied before the
    // bad one stay in `out`.
    if (line.size() < 2 || line[1] != '=') {
      cindra_log(CINDRA_LOG_WARN, "invalid sdp line=%s", line.c_str());
      return false;
    }
    // Formatting is limited to the m= line so that "a=mid:%d" passes through unchanged until the
    // section's position is known.
    if (line[0] == 'm') {
      // Only the fixed m= lines of this file reach here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      line = video ? format_string(line.c_str(), pt, fec_pt) : format_string(line.c_str(), pt);
#pragma GCC diagnostic pop
    }
    *out += line + "\r\n";
  }
  return true;
}

std::string MakeSubscribeAudio(const std::string& tmpl, Family family, int pt, const char* codec) {
  std::string section;
  // A rejected template yields the lines copied so far, without a codec block.
  if (!BuildSection(tmpl, pt, "", false, &section)) return section;
  return section + AudioBlock(codec, family, "make_subscribe_audio_sdp");
}

std::string MakeSubscribeVideo(const std::string& tmpl, Family family, int pt, const char* codec,
                               const std::string& level, bool fec) {
  std::string section;
  // The FEC payload is listed after the main one, for example "RTP/SAVPF 96 35". kFlexfecBlock,
  // appended below under the same flag, describes that second number.
  if (!BuildSection(tmpl, pt, fec ? "35" : "", true, &section)) return section;
  section += VideoBlock(codec, level, family, "make_subscribe_video_sdp");
  if (fec) section += kFlexfecBlock;
  // Only the offer's section is sendonly and announces SSRCs; the answer's video section is
  // recvonly. These lines also end with the candidate, which the answer already has in its body.
  if (family == Family::kSubscribeOffer) section += fec ? kSubscribeVideoSsrcsFec : kSubscribeVideoSsrcs;
  return section;
}

// Sections are built once and given their mid here, by text, so no SDP content is ever a format.
std::string WithMid(const std::string& section, int mid) {
  static const char kMarker[] = "a=mid:%d";
  std::string out = section;
  size_t at = out.find(kMarker);
  // sizeof counts the terminating null, hence the -1: eight characters are replaced, so mid 3
  // gives "a=mid:3". Only the first marker is changed, and each section template has one.
  if (at != std::string::npos) out.replace(at, sizeof(kMarker) - 1, "a=mid:" + std::to_string(mid));
  return out;
}

// Each remote stream gets its own track id: one track id in two sections of a BUNDLE is refused.
std::string WithStream(const std::string& section, int64_t stream) {
  // The first stream keeps the track names of the template.
  if (stream == 0) return section;
  std::string out = section;
  for (const char* track : {"janusa0", "janusv0"}) {
    // The first six characters drop the trailing 0, so for stream 2 "janusa0" becomes "janusa2"
    // and "janusv0" becomes "janusv2". The cname "janusaudio" does not contain either name and
    // stays the same in all streams.
    const std::string renamed = std::string(track, 6) + std::to_string(stream);
    // The search resumes behind the inserted text, so a replacement is not scanned again and the
    // loop moves forward.
    for (size_t at = out.find(track); at != std::string::npos; at = out.find(track, at + renamed.size())) {
      out.replace(at, 7, renamed);
    }
  }
  return out;
}

// `last` is included: 2 gives " 0 1 2", with the leading space that the header relies on.
std::string BundleText(int64_t last) {
  std::string text;
  for (int64_t i = 0; i <= last; ++i) text += " " + std::to_string(i);
  return text;
}

void AssembleSubscribe(int64_t count, bool has_video, bool has_audio, const std::string& audio,
                       const std::string& video, const std::string& data, std::string* out) {
  // The data section is one more than the media sections, so the highest mid equals count *
  // per_stream. Two streams with audio and video give 4, and the header lists 0 to 4.
  const int64_t per_stream = (has_audio ? 1 : 0) + (has_video ? 1 : 0);
  // No streams: the data section alone, never a BUNDLE group that names missing sections.
  if (count < 0) count = 0;
  *out = format_string(kSubscribeHeader, BundleText(count * per_stream).c_str());
  int mid = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (has_audio) *out += WithStream(WithMid(audio, mid++), i);
    if (has_video) *out += WithStream(WithMid(video, mid++), i);
    // Data follows the first stream rather than ending the text. For two streams with audio and
    // video the order is audio 0, video 1, data 2, audio 3, video 4. Later streams therefore add
    // sections at the end without renumbering the earlier ones.
    if (i == 0) *out += WithMid(data, mid++);
  }
  // The loop did not run, so data takes mid 0, the only number in the BUNDLE line.
  if (count == 0) *out += WithMid(data, mid++);
}

}  // namespace

std::string format_string(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass for long text needs its own copy, taken
  // beforehand.
  va_copy(copy, args);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  std::string out;
  // The returned length excludes the terminating null, so 1023 characters still fit and 1024 need
  // the second pass.
  if (n >= 0 && static_cast<size_t>(n) < sizeof(buffer)) {
    out.assign(buffer, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<size_t>(n));
    // The extra byte is the string's own terminator, where vsnprintf writes its null. A negative
    // length, meaning a formatting error, reaches neither branch and returns an empty string.
    std::vsnprintf(out.data(), out.size() + 1, format, copy);
  }
  va_end(copy);
  return out;
}

std::string select_h264_level(std::vector<std::string> levels, bool prefer_640c1f) {
  if (levels.empty()) return std::string();
  // `levels` is a copy, so sorting does not disturb the caller. For 640c1f and 42e01f the result
  // is 640c1f when preferred and present, otherwise 42e01f, as '4' sorts before '6'.
  std::sort(levels.begin(), levels.end());
  if (prefer_640c1f && std::find(levels.begin(), levels.end(), "640c1f") != levels.end()) return "640c1f";
  return levels.front();
}

int make_publisher_answer(bool has_video, bool has_audio, bool has_fec, const int32_t pub_order[3],
                          const std::string& level, const char* video_codec, int video_pt,
                          const char* audio_codec, int audio_pt, const std::string& mode, std::string* out) {
  cindra_log(CINDRA_LOG_INFO,
             "make_publisher_answer, hasVideo:%d, hasAudio:%d, hasFec:%d, vc:%s, level:%s, vt:%d, ac:%s, "
             "at:%d, encrypt:%s",
             has_video, has_audio, has_fec, IsEmpty(video_codec) ? "" : video_codec, level.c_str(), video_pt,
             IsEmpty(audio_codec) ? "" : audio_codec, audio_pt, mode.c_str());
  // The highest mid: one for each media section, with data taking the last number. Audio and video
  // together give 2 and the group "0 1 2".
  const int k = (has_audio && has_video) ? 2 : (has_audio || has_video) ? 1 : 0;
  *out = format_string(kPublisherHeader, BundleText(k).c_str());
  // Both lambdas share this counter by reference, so the order in which they are called decides
  // the mids.
  int mid = 0;
  auto video = [&] {
    std::string tmpl = VideoMediaLine(mode) + kPublisherVideoBody;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    *out += format_string(tmpl.c_str(), video_pt, has_fec ? "35" : "", mid++);
#pragma GCC diagnostic pop
    *out += VideoBlock(video_codec, level, Family::kPublisherAnswer, "make_publisher_answer");
    if (has_fec) *out += kFlexfecBlock;
  };
  auto audio = [&] {
    std::string tmpl = AudioMediaLine(mode) + kPublisherAudioBody;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    *out += format_string(tmpl.c_str(), audio_pt, mid++);
#pragma GCC diagnostic pop
    *out += AudioBlock(audio_codec, Family::kPublisherAnswer, "publisher_audio_answer");
  };
  if (has_audio && has_video) {
    // An answer must list its sections in the order of the offer. With pub_order {1, 0, 2} audio
    // comes first as mid 0 and video gets 1. The third entry is not read, as data is written last
    // in each case.
    if (pub_order[1] < pub_order[0]) {
      audio();
      video();
    } else {
      video();
      audio();
    }
  } else if (has_video) {
    video();
  } else if (has_audio) {
    audio();
  }
  std::string data = DataMediaLine(mode) + kPublisherDataBody;
  *out += WithMid(data, mid++);
  return 0;
}

int make_subscribe_offer(int64_t stream_count, bool has_video, bool has_audio, bool has_fec,
                         const std::string& level, const char* video_codec, int video_pt,
                         const char* audio_codec, int audio_pt, const std::string& mode, std::string* out) {
  // The mode affects only this section; the audio and video templates of the offer bring their own
  // m= lines.
  std::string data = DataMediaLine(mode) + kSubscribeOfferData;
  // Video and audio are both built whatever the flags say; AssembleSubscribe leaves out the kind
  // that is not wanted.
  std::string video = MakeSubscribeVideo(kSubscribeOfferVideo, Family::kSubscribeOffer, video_pt, video_codec,
                                         level, has_fec);
  std::string audio = MakeSubscribeAudio(kSubscribeOfferAudio, Family::kSubscribeOffer, audio_pt, audio_codec);
  cindra_log(CINDRA_LOG_TRACE, "make_subscribe_offer, count:%d, video:%d, audio:%d, fec:%d, vc:%s, level:%s",
             static_cast<int>(stream_count), has_video, has_audio, has_fec,
             IsEmpty(video_codec) ? "" : video_codec, level.c_str());
  AssembleSubscribe(stream_count, has_video, has_audio, audio, video, data, out);
  return 0;
}

int make_subscribe_answer(int64_t stream_count, bool has_video, bool has_audio, bool has_fec,
                          const std::string& level, const char* video_codec, int video_pt,
                          const char* audio_codec, int audio_pt, const std::string& mode, std::string* out) {
  // Here the m= line follows the mode for all kinds of section, and BuildSection fills in its
  // payload numbers.
  std::string video = MakeSubscribeVideo(VideoMediaLine(mode) + kSubscribeAnswerVideoBody,
                                         Family::kSubscribeAnswer, video_pt, video_codec, level, has_fec);
  std::string audio = MakeSubscribeAudio(AudioMediaLine(mode) + kSubscribeAnswerAudioBody,
                                         Family::kSubscribeAnswer, audio_pt, audio_codec);
  std::string data = DataMediaLine(mode) + kSubscribeAnswerDataBody;
  cindra_log(CINDRA_LOG_TRACE, "make_subscribe_answer, count:%d, video:%d, audio:%d, fec:%d, vc:%s, level:%s",
             static_cast<int>(stream_count), has_video, has_audio, has_fec,
             IsEmpty(video_codec) ? "" : video_codec, level.c_str());
  AssembleSubscribe(stream_count, has_video, has_audio, audio, video, data, out);
  return 0;
}
