#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SrsSdp;

// Steps of the remote-SDP synthesis; each transport update applies to every media section.
int parse_sdp(SrsSdp* sdp, const std::string& text);
// 0 with the text in `out`, or the writer's status with `out` left empty.
int encode_sdp(const SrsSdp* sdp, std::string* out);
int update_ice_info(SrsSdp* sdp, const std::string& pwd, const std::string& ufrag);
int update_dtls_info(SrsSdp* sdp, const std::string& role, const std::string& fingerprint);
int update_sdes_info(SrsSdp* sdp, const std::string& key);
int update_none_info(SrsSdp* sdp);
int update_ssrc_info(SrsSdp* sdp, const std::vector<uint32_t>& audio, const std::vector<uint32_t>& video,
                     const std::vector<uint32_t>& flexfec);
// Gives the answer's header extensions the ids that the local offer used for the same URIs and drops
// those the offer did not carry (RFC 8285 section 6); a section whose offer map is unknown is kept.
int align_extmaps(SrsSdp* sdp, const std::map<int32_t, std::string>& audio,
                  const std::map<int32_t, std::string>& video);
int update_flexfec_info(SrsSdp* sdp, const std::vector<uint32_t>& video, const std::vector<uint32_t>& flexfec);
