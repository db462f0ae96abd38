/*
 * Edits a parsed SrsSdp in place so that a canned description carries the real values of one
 * connection. parse_sdp fills the object from text, the update steps and align_extmaps rewrite its
 * media sections, and encode_sdp turns the result back into text. Each step walks media_descs, so
 * it changes nothing on an object that has not been parsed yet. No state is kept between calls;
 * what one step leaves in the sections is what the next one sees.
 */
#include "cindra_core/source/core/sdp_synthesis.h"

#include <algorithm>
#include <sstream>

#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp.h"

namespace {

// Keeps one record per SSRC, the first.
void DropDuplicateSsrcs(SrsMediaDesc* desc) {
  // Order is kept and only the number is compared: records for 7, 7 and 9 become 7 and 9, and
  // whatever else the second 7 carried is lost.
  std::vector<SrsSSRCInfo> kept;
  for (const auto& info : desc->ssrc_infos) {
    bool seen = std::any_of(kept.begin(), kept.end(), [&](const SrsSSRCInfo& k) { return k.ssrc == info.ssrc; });
    if (!seen) kept.push_back(info);
  }
  desc->ssrc_infos = std::move(kept);
}

}  // namespace

int parse_sdp(SrsSdp* sdp, const std::string& text) {
  if (text.empty()) {
    CINDRA_LOG(CINDRA_LOG_ERROR, "input params error");
    return -1;
  }
  // Each nonzero parser status is folded into -1 for the caller; the original value survives only
  // in the log.
  int ret = sdp->parse(text);
  if (ret != 0) {
    CINDRA_LOG(CINDRA_LOG_ERROR, "parse failed, ret:%d", ret);
    return -1;
  }
  return 0;
}

int encode_sdp(const SrsSdp* sdp, std::string* out) {
  out->clear();
  std::ostringstream os;
  int ret = sdp->encode(os);
  // A failed write leaves a truncated text in the stream: never hand that out as a description.
  if (ret != 0) return ret;
  *out = os.str();
  return 0;
}

// The password comes before the ufrag here. Both are strings, so a swapped call would still
// compile.
int update_ice_info(SrsSdp* sdp, const std::string& pwd, const std::string& ufrag) {
  for (auto& desc : sdp->media_descs) {
    desc.session_info.ice_pwd = pwd;
    desc.session_info.ice_ufrag = ufrag;
    CINDRA_LOG(CINDRA_LOG_NOTICE, "update_ice_info, type:%s, ufrag:%s", desc.type.c_str(), ufrag.c_str());
  }
  return 0;
}

// fingerprint_algo is not written, so a section keeps the algorithm it already had and
// `fingerprint` must be a digest of that kind.
int update_dtls_info(SrsSdp* sdp, const std::string& role, const std::string& fingerprint) {
  for (auto& desc : sdp->media_descs) {
    desc.session_info.setup = role;
    desc.session_info.fingerprint = fingerprint;
  }
  CINDRA_LOG(CINDRA_LOG_INFO, "update_dtls_info, size:%d, %s", static_cast<int>(sdp->media_descs.size()),
             fingerprint.c_str());
  return 0;
}

int update_sdes_info(SrsSdp* sdp, const std::string& key) {
  for (auto& desc : sdp->media_descs) {
    // With SDES the key travels in the description itself, so the DTLS role and fingerprint have
    // to go before the crypto fields are set.
    desc.session_info.setup.clear();
    desc.session_info.fingerprint_algo.clear();
    desc.session_info.fingerprint.clear();
    desc.session_info.crypto_suite = "AES_CM_128_HMAC_SHA1_80";
    desc.session_info.crypto_key = key;
  }
  CINDRA_LOG(CINDRA_LOG_INFO, "update_sdes_info, size:%d", static_cast<int>(sdp->media_descs.size()));
  return 0;
}

int update_none_info(SrsSdp* sdp) {
  for (auto& desc : sdp->media_descs) {
    // Only the DTLS fields are removed; crypto_suite and crypto_key stay as the section had them.
    desc.session_info.setup.clear();
    desc.session_info.fingerprint_algo.clear();
    desc.session_info.fingerprint.clear();
  }
  CINDRA_LOG(CINDRA_LOG_INFO, "update_none_info, size:%d", static_cast<int>(sdp->media_descs.size()));
  return 0;
}

// Sections beyond the lists lose the template's placeholder SSRCs: left in place they would repeat
// the same SSRC in several sections of one BUNDLE.
int update_ssrc_info(SrsSdp* sdp, const std::vector<uint32_t>& audio, const std::vector<uint32_t>& video,
                     const std::vector<uint32_t>& flexfec) {
  // Audio and video sections are counted separately, so their interleaving does not matter:
  // sections video, audio, video with video {11, 22} and audio {5} receive 11, 5 and 22.
  size_t ai = 0, vi = 0;
  for (auto& desc : sdp->media_descs) {
    if (desc.type == "audio") {
      if (ai < audio.size()) {
        desc.set_ssrc_all(audio[ai++]);
      } else {
        desc.ssrc_infos.clear();
        desc.ssrc_groups.clear();
      }
    } else if (desc.type == "video") {
      if (vi >= video.size()) {
        desc.ssrc_infos.clear();
        desc.ssrc_groups.clear();
        continue;
      }
      // flexfec runs parallel to video by index. With video {11, 22} and flexfec {91}, the first
      // section gets the pair 11 and 91, the second only 22.
      if (vi < flexfec.size()) {
        desc.set_ssrc_pair(video[vi], flexfec[vi]);
      } else {
        // No repair stream for this one: one SSRC, no FEC group naming placeholders.
        desc.ssrc_groups.erase(std::remove_if(desc.ssrc_groups.begin(), desc.ssrc_groups.end(),
                                              [](const SrsSSRCGroup& g) { return g.semantic == "FEC-FR"; }),
                               desc.ssrc_groups.end());
        desc.set_ssrc_all(video[vi]);
        DropDuplicateSsrcs(&desc);
      }
      ++vi;
    }
  }
  return 0;
}

int update_flexfec_info(SrsSdp* sdp, const std::vector<uint32_t>& video, const std::vector<uint32_t>& flexfec) {
  size_t index = 0;
  for (auto& desc : sdp->media_descs) {
    if (desc.type != "video") continue;
    // Stops at the end of the shorter list and leaves the remaining video sections untouched,
    // unlike update_ssrc_info, which clears them.
    if (index >= flexfec.size() || index >= video.size()) break;
    desc.update_flexfec_ssrc(video[index], flexfec[index]);
    ++index;
  }
  return 0;
}

int align_extmaps(SrsSdp* sdp, const std::map<int32_t, std::string>& audio,
                  const std::map<int32_t, std::string>& video) {
  for (auto& desc : sdp->media_descs) {
    const std::map<int32_t, std::string>* offered =
        desc.type == "audio" ? &audio : desc.type == "video" ? &video : nullptr;
    if (!offered || offered->empty()) continue;
    std::map<int32_t, std::string> aligned;
    for (const auto& entry : desc.extmaps) {
      const int32_t id = entry.first;
      const std::string& uri = entry.second;
      // The maps are keyed by id, so the URI needs a linear search, and it must match exactly. If
      // the offer has 3 for a URI that the section numbers 10, the entry moves to 3. Should the
      // offer list a URI twice, the lowest id wins because the map is sorted.
      auto match = std::find_if(offered->begin(), offered->end(), [&](const auto& e) { return e.second == uri; });
      if (match != offered->end()) {
        aligned[match->first] = uri;
      } else {
        CINDRA_LOG(CINDRA_LOG_INFO, "align_extmaps, %s drops %d %s", desc.type.c_str(), id, uri.c_str());
      }
    }
    desc.extmaps = std::move(aligned);
    // Cleared together with the old numbering, so no direction recorded for a former id can attach
    // to another extension.
    desc.extmap_directions.clear();
  }
  return 0;
}
