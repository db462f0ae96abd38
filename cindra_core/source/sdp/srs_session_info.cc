/*
 * Turns the a= attributes of one scope into fields and writes them back as SDP lines.
 * parse_attribute handles one attribute per call and stores what it does not recognise in
 * extra_lines, so that encode can still reproduce it. encode writes in its own fixed order, not
 * the order of arrival, and leaves out fields that are empty.
 */
#include "cindra_core/source/sdp/srs_session_info.h"

#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp_text.h"

int SrsSessionInfo::parse_attribute(const std::string& name, const std::string& value) {
  if (name == "ice-ufrag") {
    ice_ufrag = value;
  } else if (name == "ice-pwd") {
    ice_pwd = value;
  } else if (name == "ice-options") {
    ice_options = value;
  } else if (name == "fingerprint") {
    SrsTextReader r(value);
    std::string algo, digest;
    // Both tokens are read into locals first, so a malformed fingerprint leaves the stored pair
    // untouched.
    if (!r.ReadToken(&algo) || !r.ReadToken(&digest)) return srs_fetch_failed();
    fingerprint_algo = algo;
    fingerprint = digest;
  } else if (name == "crypto") {
    // a=crypto:<tag> <suite> inline:<key>[|lifetime][|mki]; the tag is written back as 0.
    SrsTextReader r(value);
    std::string tag, suite, key_params;
    // Runs ahead of the duplicate test below, so a malformed later crypto line still fails the
    // parse.
    if (!r.ReadToken(&tag) || !r.ReadToken(&suite) || !r.ReadToken(&key_params)) {
      return srs_fetch_failed();
    }
    // Offers list their suites by preference (RFC 4568 5.1): the first one is the one summarised.
    if (!crypto_suite.empty()) return kSrsSuccess;
    crypto_suite = suite;
    // Keeps what follows the first colon: "inline:abc|2^31" gives "abc|2^31", lifetime included,
    // while a bare "inline:" leaves the key empty.
    size_t colon = key_params.find(':');
    if (colon != std::string::npos && colon + 1 < key_params.size()) {
      crypto_key = key_params.substr(colon + 1);
    }
  } else if (name == "setup") {
    setup = value;
  } else if (name == "candidate") {
    candidate = value;
  } else {
    // An empty value gets no colon, so a flag such as rtcp-mux is kept as "a=rtcp-mux".
    std::string line = "a=" + name;
    if (!value.empty()) line += ":" + value;
    extra_lines.push_back(line);
    CINDRA_LOG(CINDRA_LOG_NOTICE, "ignore attribute=%s, value=%s", name.c_str(),
               srs_mask_secrets(value).c_str());
  }
  return kSrsSuccess;
}

int SrsSessionInfo::encode(std::ostream& os) const {
  if (!ice_ufrag.empty()) os << "a=ice-ufrag:" << ice_ufrag << "\r\n";
  if (!ice_pwd.empty()) os << "a=ice-pwd:" << ice_pwd << "\r\n";
  if (!ice_options.empty()) os << "a=ice-options:" << ice_options << "\r\n";
  if (!fingerprint_algo.empty() && !fingerprint.empty()) {
    os << "a=fingerprint:" << fingerprint_algo << " " << fingerprint << "\r\n";
  }
  if (!crypto_suite.empty() && !crypto_key.empty()) {
    os << "a=crypto:0 " << crypto_suite << " inline:" << crypto_key << "\r\n";
  }
  if (!setup.empty()) os << "a=setup:" << setup << "\r\n";
  if (!candidate.empty()) os << "a=candidate:" << candidate << "\r\n";
  for (const auto& line : extra_lines) os << line << "\r\n";
  return kSrsSuccess;
}
