#pragma once

#include <cstdint>
#include <string>

// Transport values of one remote-SDP synthesis: the media server's (from the join reply), or the
// client's own subscriber values for the subscriber connection's local answer.
struct SyntheSdpParams {
  SyntheSdpParams() = default;
  SyntheSdpParams(std::string ip_value, int64_t port_value, std::string ice_ufrag, std::string ice_pwd,
                  std::string dtls_role, std::string fingerprint_value)
      : ip(std::move(ip_value)),
        port(port_value),
        iceUfrag(std::move(ice_ufrag)),
        icePwd(std::move(ice_pwd)),
        dtlsRole(std::move(dtls_role)),
        fingerprint(std::move(fingerprint_value)) {}

  static SyntheSdpParams initWithIp(std::string ip, int64_t port, std::string iceUfrag, std::string icePwd,
                                    std::string dtlsRole, std::string fingerprint) {
    return SyntheSdpParams(std::move(ip), port, std::move(iceUfrag), std::move(icePwd),
                           std::move(dtlsRole), std::move(fingerprint));
  }

  std::string ip;
  int64_t port = 0;
  std::string iceUfrag;
  std::string icePwd;
  std::string dtlsRole;
  // DTLS: the colon-separated digest (the hash name stays "sha-256"); SDES: the inline key.
  std::string fingerprint;
};
