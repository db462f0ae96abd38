/*
 * Builds SDP text by appending finished lines to strings: the session writer prints the session
 * lines, then the media sections, and a section asks the codec and SSRC writers for its own lines.
 * Nothing is kept between calls, so the text depends on the record alone. For optional lines an
 * empty string or a zero number means left out; where the o= and s= lines need a value, a
 * placeholder goes in. RTX codecs are printed from the codec they repair, not from their own
 * records.
 */
#include "engine/pc/minisdp/sdp_text_writer.h"

#include <algorithm>
#include <string>

namespace webrtc {
namespace {

constexpr char kCrlf[] = "\r\n";

const char* KindWord(int32_t kind) {
  switch (kind) {
    case kSdpAudio:
      return "audio";
    case kSdpVideo:
      return "video";
    case kSdpApplication:
      return "application";
    default:
      return "unknown";
  }
}

// Returns a reference to one of its arguments, so both must outlive the use of the result.
const std::string& OrDefault(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

}  // namespace

std::string SdpTextWriter::WriteSession(const SdpSession& s) {
  static const std::string kDash = "-", kZero = "0";
  std::string out;
  out += "v=" + std::to_string(s.version) + kCrlf;
  out += "o=" + OrDefault(s.user_name, kDash) + " " + OrDefault(s.session_id, kZero) + " " +
         OrDefault(s.session_version, kZero) + (s.ipv6 ? " IN IP6 ::1" : " IN IP4 127.0.0.1") + kCrlf;
  out += "s=" + OrDefault(s.session_name, kDash) + kCrlf;
  out += std::string("t=0 0") + kCrlf;
  if (!s.session_info.empty())
    out += "i=" + s.session_info + kCrlf;
  out += "a=group:BUNDLE";
  for (const auto& mid : s.bundle_mids)
    out += " " + mid;
  out += kCrlf;
  out += "a=msid-semantic: WMS " + s.msid_semantic + kCrlf;
  for (const auto& [name, value] : s.attributes) {
    out += "a=" + name;
    if (!value.empty())
      out += ":" + value;
    out += kCrlf;
  }
  // Without a BUNDLE list the sections come in the order of the media container.
  if (s.bundle_mids.empty()) {
    for (const auto& [key, media] : s.media)
      out += WriteMedia(*media);
    return out;
  }
  // The BUNDLE list sets the order of the sections. A mid with no media record gets no section,
  // though it stays in the group line above.
  for (const auto& mid : s.bundle_mids) {
    auto it = s.media.find(mid);
    if (it != s.media.end())
      out += WriteMedia(*it->second);
  }
  // Sections outside the BUNDLE list follow, so that none is lost and none is printed twice.
  for (const auto& [key, media] : s.media) {
    if (std::find(s.bundle_mids.begin(), s.bundle_mids.end(), key) == s.bundle_mids.end())
      out += WriteMedia(*media);
  }
  return out;
}

std::string SdpTextWriter::WriteMedia(const SdpMedia& m) {
  const bool application = m.kind == kSdpApplication;
  std::string out = std::string("m=") + KindWord(m.kind) + " " + std::to_string(m.port) + " " +
                    m.protocol;
  if (m.kind == kSdpAudio || m.kind == kSdpVideo) {
    // An rtx record is skipped because its number is printed right after the codec it serves:
    // codec 96 with RTX 97 gives " 96 97".
    for (const auto& [pt, codec] : m.codecs) {
      if (codec->name == "rtx")
        continue;
      out += " " + std::to_string(pt);
      if (codec->rtx_payload_type)
        out += " " + std::to_string(codec->rtx_payload_type);
    }
  } else if (application) {
    out += " " + m.app_format;
  }
  out += kCrlf;

  // Three cases: 1 is IPv6, 0 is IPv4, and other values print neither c= nor a=rtcp. The text
  // starts with a blank so that it can follow the port in a=rtcp directly; the c= line skips that
  // blank with + 1.
  const char* family = nullptr;
  if (m.ipv6 == 1)
    family = " IN IP6 ::";
  else if (m.ipv6 == 0)
    family = " IN IP4 0.0.0.0";
  if (family)
    out += std::string("c=") + (family + 1) + kCrlf;
  if (!application) {
    if (family)
      out += "a=rtcp:" + std::to_string(m.port) + family + kCrlf;
    for (const auto& c : m.candidates) {
      std::string port = std::to_string(c.port);
      out += "a=candidate:foundation 1 " + std::string(c.transport == 1 ? "tcp " : "udp ") + "100 " +
             c.address + " " + port + " typ srflx raddr " + c.address + " rport " + port +
             " generation 0" + kCrlf;
    }
  }
  if (!m.ice_ufrag.empty())
    out += "a=ice-ufrag:" + m.ice_ufrag + kCrlf;
  if (!m.ice_pwd.empty())
    out += "a=ice-pwd:" + m.ice_pwd + kCrlf;
  if (!m.ice_options.empty())
    out += "a=ice-options:" + m.ice_options + kCrlf;
  if (!m.fingerprint_algorithm.empty())
    out += "a=fingerprint:" + m.fingerprint_algorithm + " " + m.fingerprint_value + kCrlf;
  // Indexed by the setup value, 2 giving "a=setup:active". Entry 0 is null, so the range test
  // below must keep 0 out.
  static const char* const kSetup[] = {nullptr, "a=setup:actpass", "a=setup:active",
                                       "a=setup:passive"};
  if (m.setup >= 1 && m.setup <= 3)
    out += std::string(kSetup[m.setup]) + kCrlf;
  if (!m.mid.empty())
    out += "a=mid:" + m.mid + kCrlf;
  static const char* const kDirection[] = {nullptr, "a=sendrecv", "a=recvonly", "a=sendonly",
                                           "a=inactive"};
  if (m.direction >= 1 && m.direction <= 4)
    out += std::string(kDirection[m.direction]) + kCrlf;
  // The decoder never fills the msid fields; a parsed section keeps its a=msid through the writer.
  if (!m.msid_stream.empty())
    out += "a=msid:" + m.msid_stream + " " + m.msid_track + kCrlf;
  if (!application) {
    out += std::string("a=rtcp-mux") + kCrlf;
    if (m.kind == kSdpVideo)
      out += std::string("a=rtcp-rsize") + kCrlf;
  } else {
    // Port and message size are fixed text here, whatever the record holds.
    out += std::string("a=sctp-port:5000") + kCrlf + "a=max-message-size:262144" + kCrlf;
  }
  for (const auto& [id, uri] : m.extmaps)
    out += "a=extmap:" + std::to_string(id) + " " + uri + kCrlf;
  for (const auto& [name, value] : m.attributes)
    out += "a=" + name + ":" + value + kCrlf;
  for (const auto& [pt, codec] : m.codecs)
    out += WriteCodec(*codec);
  for (const auto& ssrc : m.ssrcs)
    out += WriteSsrc(*ssrc);
  return out;
}

// VP8 as 96 at clock 90000 with RTX 97 gives "a=rtpmap:96 VP8/90000", then feedback and fmtp
// lines, then "a=rtpmap:97 rtx/90000" and "a=fmtp:97 apt=96". An rtx record itself yields an empty
// string, so WriteMedia can pass its codecs without a test.
std::string SdpTextWriter::WriteCodec(const SdpCodec& c) {
  if (c.name == "rtx")
    return std::string();
  const std::string pt = std::to_string(c.payload_type);
  std::string out = "a=rtpmap:" + pt + " " + c.name + "/" + std::to_string(c.clock_rate);
  if (c.channels)
    out += "/" + std::to_string(c.channels);
  out += kCrlf;
  for (const auto& fb : c.rtcp_fbs)
    out += "a=rtcp-fb:" + pt + " " + fb + kCrlf;
  if (!c.fmtp.empty()) {
    out += "a=fmtp:" + pt + " ";
    bool first = true;
    for (const auto& [key, value] : c.fmtp) {
      if (!first)
        out += ";";
      first = false;
      out += key + "=" + value;
    }
    out += kCrlf;
  }
  if (c.rtx_payload_type) {
    const std::string rtx = std::to_string(c.rtx_payload_type);
    out += "a=rtpmap:" + rtx + " rtx/" + std::to_string(c.clock_rate);
    if (c.channels)
      out += "/" + std::to_string(c.channels);
    out += kCrlf;
    out += "a=fmtp:" + rtx + " apt=" + pt + kCrlf;
  }
  for (const auto& [key, value] : c.extra_attributes)
    out += "a=" + key + ":" + pt + " " + value + kCrlf;
  return out;
}

// The related SSRCs share one attribute list, which is repeated under each nonzero number. With
// ssrc 10, fid_ssrc 11 and one cname, the result is a FID group line "10 11" and two a=ssrc lines,
// for 10 and for 11.
std::string SdpTextWriter::WriteSsrc(const SdpSsrc& r) {
  const std::string s = std::to_string(r.ssrc);
  std::string out;
  if (r.fec_ssrc)
    out += "a=ssrc-group:FEC-FR " + s + " " + std::to_string(r.fec_ssrc) + kCrlf;
  if (r.fid_ssrc)
    out += "a=ssrc-group:FID " + s + " " + std::to_string(r.fid_ssrc) + kCrlf;
  auto attributes_of = [&r](uint32_t ssrc) {
    std::string lines;
    for (const auto& [key, value] : r.attributes)
      lines += "a=ssrc:" + std::to_string(ssrc) + " " + key + ":" + value + kCrlf;
    return lines;
  };
  out += attributes_of(r.ssrc);
  if (r.fec_ssrc)
    out += attributes_of(r.fec_ssrc);
  if (r.fid_ssrc)
    out += attributes_of(r.fid_ssrc);
  return out;
}

}  // namespace webrtc
