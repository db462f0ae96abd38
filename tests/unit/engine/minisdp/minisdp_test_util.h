/*
 * Helpers that turn SDP text into a model and compare two models by value. Fixture text is loaded
 * from disk and handed to ParseExact, which returns the parser's verdict, error details and
 * session in one ParseResult. The Equal overloads then walk down from session to media to codecs
 * and SSRCs, following pointers so that separately parsed models can match.
 */
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pc/minisdp/sdp_text_model.h"
#include "engine/pc/minisdp/sdp_text_parser.h"

namespace webrtc::minisdp_test {

// Binary mode keeps the CRLF line ends as stored. A file that cannot be opened gives an empty
// string, not an error.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR) + "/minisdp/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline const std::vector<std::string>& FixtureNames() {
  static const std::vector<std::string> names = {
      "chromium_sendrecv_offer.sdp", "chromium_sendrecv_answer.sdp",
      "chromium_recvonly_h264_offer.sdp", "chromium_recvonly_h264_answer.sdp"};
  return names;
}

struct ParseResult {
  bool ok = false;
  std::shared_ptr<SdpSession> session;
  int code = -1;
  std::string text;
};

// Parses `text` from a heap copy of exactly its size, so that a read past the end trips ASan.
inline ParseResult ParseExact(const std::string& text) {
  // Empty text still gets a one-byte allocation, while the length passed to the parser stays 0.
  std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
  std::copy(text.begin(), text.end(), copy.get());
  SdpTextParser parser(copy.get(), text.size());
  ParseResult r;
  r.ok = parser.Parse();
  // Taken after a failed parse too, so that tests can look at the partial model. The text copy is
  // freed on return, so the session must own its strings.
  r.session = parser.session();
  r.code = parser.error_code();
  r.text = parser.error_text();
  return r;
}

inline bool Equal(const SdpCodec& a, const SdpCodec& b) {
  return a.name == b.name && a.payload_type == b.payload_type && a.channels == b.channels &&
         a.clock_rate == b.clock_rate && a.apt == b.apt && a.rtx_payload_type == b.rtx_payload_type &&
         a.rtcp_fbs == b.rtcp_fbs && a.fmtp == b.fmtp && a.extra_attributes == b.extra_attributes;
}

inline bool Equal(const SdpSsrc& a, const SdpSsrc& b) {
  return a.ssrc == b.ssrc && a.fid_ssrc == b.fid_ssrc && a.fec_ssrc == b.fec_ssrc &&
         a.attributes == b.attributes;
}

inline bool Equal(const SdpMedia& a, const SdpMedia& b) {
  // The loops below advance through both containers but test the end of `a` alone; without equal
  // sizes they could run past `b`.
  if (a.codecs.size() != b.codecs.size() || a.ssrcs.size() != b.ssrcs.size() ||
      a.candidates.size() != b.candidates.size())
    return false;
  for (auto i = a.codecs.begin(), j = b.codecs.begin(); i != a.codecs.end(); ++i, ++j) {
    if (i->first != j->first || !Equal(*i->second, *j->second))
      return false;
  }
  // SSRCs and candidates are compared by position, so the same entries in another order count as
  // different.
  for (size_t i = 0; i < a.ssrcs.size(); ++i) {
    if (!Equal(*a.ssrcs[i], *b.ssrcs[i]))
      return false;
  }
  for (size_t i = 0; i < a.candidates.size(); ++i) {
    const auto &x = a.candidates[i], &y = b.candidates[i];
    if (x.address != y.address || x.port != y.port || x.transport != y.transport)
      return false;
  }
  return a.kind == b.kind && a.port == b.port && a.protocol == b.protocol && a.mid == b.mid &&
         a.app_format == b.app_format && a.ice_ufrag == b.ice_ufrag && a.ice_pwd == b.ice_pwd &&
         a.ice_options == b.ice_options && a.msid_stream == b.msid_stream &&
         a.msid_track == b.msid_track && a.ipv6 == b.ipv6 && a.direction == b.direction &&
         a.setup == b.setup && a.extmaps == b.extmaps &&
         a.fingerprint_algorithm == b.fingerprint_algorithm &&
         a.fingerprint_value == b.fingerprint_value && a.attributes == b.attributes;
}

inline bool Equal(const SdpSession& a, const SdpSession& b) {
  if (a.media.size() != b.media.size())
    return false;
  // Compares the map key as well as the section, because a section's key can differ from its mid.
  for (auto i = a.media.begin(), j = b.media.begin(); i != a.media.end(); ++i, ++j) {
    if (i->first != j->first || !Equal(*i->second, *j->second))
      return false;
  }
  return a.version == b.version && a.user_name == b.user_name && a.session_id == b.session_id &&
         a.session_version == b.session_version && a.session_name == b.session_name &&
         a.session_info == b.session_info && a.msid_semantic == b.msid_semantic &&
         a.ipv6 == b.ipv6 && a.bundle_mids == b.bundle_mids && a.attributes == b.attributes;
}

}  // namespace webrtc::minisdp_test
