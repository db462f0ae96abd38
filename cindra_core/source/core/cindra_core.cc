/*
 * Turns a local SDP text into a JSON summary and into the state from which the remote descriptions
 * are later synthesised. A summary call parses the text, has get_info copy the wanted fields of
 * the video, audio and application sections into the publisher or subscriber record, fixes the
 * codec names and payload types on first use, and writes the JSON. A publisher summary also stores
 * the section order. The synthesis reads the records, codecs and order, so the matching summary
 * has to come first; before any summary the codec names are empty and the order is all -1.
 */
#include "cindra_core/source/core/cindra_core.h"

#include <json/json.h>

#include <limits>
#include <map>

#include "cindra_core/source/core/sdp_synthesis.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_h264_fmtp.h"
#include "cindra_core/source/sdp/srs_sdp.h"
#include "cindra_core/source/sdp/srs_sdp_text.h"

#ifndef CINDRA_GIT_COMMIT
#define CINDRA_GIT_COMMIT "unknown"
#endif

namespace {

// Key material and mode of a section: DTLS fingerprint first, then the SDES key, else none.
void ReadCrypto(const SrsSessionInfo& s, std::string* hash, std::string* algo, std::string* mode) {
  // A fingerprint counts only together with its algorithm, and a key only with its suite. When
  // neither pair is complete, just the mode is written and hash and algo keep what they held.
  if (!s.fingerprint.empty() && !s.fingerprint_algo.empty()) {
    *hash = s.fingerprint;
    *algo = s.fingerprint_algo;
    *mode = "dtls";
  } else if (!s.crypto_key.empty() && !s.crypto_suite.empty()) {
    *hash = s.crypto_key;
    *algo = s.crypto_suite;
    *mode = "sdes";
  } else {
    *mode = "none";
  }
}

// Text without a usable number gives 0, and so does a value outside int32_t: 3000000000 is above
// 2147483647 and returns 0 instead of a wrapped negative number.
int32_t LeadingNumber(const std::string& text) {
  int64_t v = 0;
  if (!srs_leading_int(text, &v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(v);
}

std::string WriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value) + "\n";
}

}  // namespace

CindraCore::CindraCore(std::string encrypt, bool enableHighProfile)
    : encrypt_mode_(std::move(encrypt)), enable_high_profile_(enableHighProfile) {}

std::shared_ptr<CindraCore> CindraCore::initWithEncrypt(const std::string& encrypt, bool enableHighProfile) {
  return std::make_shared<CindraCore>(encrypt, enableHighProfile);
}

// The lookup is case-sensitive and falls back to the opus number: "pcmu" gives 0, while "PCMU" or
// an empty name gives 111.
int CindraCore::parseAudioPT(const std::string& codec) {
  static const std::map<std::string, int> kTable = {
      {"opus", 111}, {"pcmu", 0}, {"pcma", 8}, {"g722", 9}, {"amr-wb", 98}};
  auto it = kTable.find(codec);
  return it == kTable.end() ? 111 : it->second;
}

// Works like parseAudioPT with h264 as the fallback, so "h265" gives 102 and an unlisted "vp8"
// gives 96.
int CindraCore::parseVideoPT(const std::string& codec) {
  static const std::map<std::string, int> kTable = {{"jpeg", 26}, {"h263", 98}, {"h264", 96}, {"h265", 102}};
  auto it = kTable.find(codec);
  return it == kTable.end() ? 96 : it->second;
}

std::string CindraCore::gitCommitId() { return CINDRA_GIT_COMMIT; }

void CindraCore::setLogLevel(int level) {
  // The remainder of a negative number is negative in C++, and shifting by it is undefined, so the
  // value is brought into 0 to 31: 33 becomes 1 (threshold 2), and -1 becomes 31.
  const int shift = ((level % 32) + 32) % 32;
  // 1 << 31 does not fit the signed threshold and would wrap to "write everything": it means nothing.
  cindra_set_log_threshold(shift == 31 ? std::numeric_limits<int>::max() : (1 << shift));
}

int CindraCore::audioPt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_pt_;
}
int CindraCore::videoPt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return video_pt_;
}
std::string CindraCore::audioCodec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_codec_;
}
std::string CindraCore::videoCodec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return video_codec_;
}
// Like the other getters, returns a copy made under the lock, so the caller can keep it while
// another summary runs.
std::vector<int32_t> CindraCore::pubOrder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {pub_order_[0], pub_order_[1], pub_order_[2]};
}
SdpInfo CindraCore::pubSdp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pub_sdp_;
}
SdpInfo CindraCore::subSdp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sub_sdp_;
}

std::optional<std::string> CindraCore::parsePublisherOfferSdp(const std::string& sdp, const std::string& videoCodec,
                                                              const std::string& audioCodec) {
  return Summarise(sdp, videoCodec, audioCodec, true);
}

std::optional<std::string> CindraCore::parseSubscriberAnswerSdp(const std::string& sdp,
                                                                const std::string& videoCodec,
                                                                const std::string& audioCodec) {
  return Summarise(sdp, videoCodec, audioCodec, false);
}

std::optional<std::string> CindraCore::Summarise(const std::string& text, const std::string& videoCodec,
                                                 const std::string& audioCodec, bool publisher) {
  const char* who = publisher ? "nativeParsePublisherOfferSdp" : "nativeParseSubscriberAnswerSdp";
  SrsSdp sdp;
  if (parse_sdp(&sdp, text) != 0) {
    CINDRA_LOG(CINDRA_LOG_NOTICE, "%s, parse fail", who);
    return std::nullopt;
  }
  // Parsing works on locals and needs no lock. From here the lock is held to the end, because info
  // refers to a member and the JSON is built from it.
  std::lock_guard<std::mutex> lock(mutex_);
  SdpInfo& info = publisher ? pub_sdp_ : sub_sdp_;
  if (get_info(&sdp, &info, videoCodec.c_str(), audioCodec.c_str()) != 0) {
    CINDRA_LOG(CINDRA_LOG_NOTICE, "%s, get_info fail", who);
    return std::nullopt;
  }
  // The first successful summary fixes the codecs for the life of the session.
  if (audio_codec_.empty()) {
    audio_codec_ = audioCodec;
    audio_pt_ = parseAudioPT(audioCodec);
  }
  // Audio and video are latched separately. An empty name sets the fallback payload type but
  // leaves the latch open, so a later summary can still fix the codec.
  if (video_codec_.empty()) {
    video_codec_ = videoCodec;
    video_pt_ = parseVideoPT(videoCodec);
  }
  if (publisher) {
    // The slots are video, audio, data, whatever the order of the sections. An offer with audio as
    // mid 0, video as mid 1 and no data section gives {1, 0, -1} on the first summary; an absent
    // mid leaves its slot unchanged.
    const std::string* mids[3] = {&info.video_mid, &info.audio_mid, &info.data_mid};
    for (int i = 0; i < 3; ++i) {
      if (!mids[i]->empty()) pub_order_[i] = LeadingNumber(*mids[i]);
    }
  }

  Json::Value root(Json::objectValue);
  root["video_ssrc"] = Json::UInt(info.video_ssrc);
  // This is the number latched from the codec name, not the one read from the text: an h264
  // description that uses 108 is still summarised with 96. The synthesis uses the same latched
  // number, so the two agree.
  root["video_pt"] = video_pt_;
  root["video_mid"] = info.video_mid;
  root["video_hash"] = info.video_hash;
  root["video_algo"] = info.video_algo;
  root["video_iceUfrag"] = info.video_iceUfrag;
  root["video_icePwd"] = info.video_icePwd;
  // The FEC fields are left out entirely when no FEC stream was found, and a subscriber summary
  // does not carry them.
  if (publisher && info.flexfec_ssrc != 0) {
    root["video_flexfec_ssrc"] = Json::UInt(info.flexfec_ssrc);
    root["video_flexfec_pt"] = Json::UInt(info.flexfec_pt);
    root["video_flexfec_clock_rate"] = info.flexfec_clock_rate;
  }
  root["audio_ssrc"] = Json::UInt(info.audio_ssrc);
  root["audio_pt"] = audio_pt_;
  root["audio_mid"] = info.audio_mid;
  root["audio_hash"] = info.audio_hash;
  root["audio_algo"] = info.audio_algo;
  root["audio_iceUfrag"] = info.audio_iceUfrag;
  root["audio_icePwd"] = info.audio_icePwd;
  return WriteCompact(root);
}

// Takes no lock: Summarise calls it with mutex_ held, and locking that non-recursive mutex again
// would deadlock. It must therefore go on using only its arguments.
int CindraCore::get_info(const SrsSdp* sdp, SdpInfo* info, const char* videoCodec, const char* audioCodec) const {
  if (!sdp || !info) {
    CINDRA_LOG(CINDRA_LOG_ERROR, "input params error");
    return -1;
  }
  if (sdp->media_descs.empty()) {
    CINDRA_LOG(CINDRA_LOG_ERROR, "not found MediaDescription");
    return -1;
  }
  // A null or empty codec name falls back to h264 or opus, the same defaults as the payload type
  // tables.
  const std::string vc = (videoCodec && *videoCodec) ? videoCodec : "h264";
  const std::string ac = (audioCodec && *audioCodec) ? audioCodec : "opus";
  bool has_video = false, has_audio = false, has_data = false;

  for (const SrsMediaDesc& desc : sdp->media_descs) {
    const SrsSessionInfo& s = desc.session_info;
    if (desc.type == "video") {
      info->video_iceUfrag = s.ice_ufrag;
      info->video_icePwd = s.ice_pwd;
      ReadCrypto(s, &info->video_hash, &info->video_algo, &info->video_crypto);
      info->video_setup = s.setup;
      info->video_mid = desc.mid;
      if (!desc.ssrc_infos.empty()) info->video_ssrc = desc.ssrc_infos[0].ssrc;
      for (const SrsSSRCGroup& group : desc.ssrc_groups) {
        if (group.semantic != "FEC-FR") continue;
        // In an FEC-FR group the media stream comes first and its repair stream second, so "FEC-FR
        // 1000 2000" gives 2000. Only the first such group is looked at, even if it is too short.
        if (group.ssrcs.size() >= 2) info->flexfec_ssrc = group.ssrcs[1];
        break;
      }
      std::vector<SrsMediaPayloadType> payloads = desc.find_payloads_by_name(vc);
      // At most three payloads are kept, in the order found. video_pts[i] and level_ids[i]
      // describe the same payload, and h264 is made anew each time so that no profile carries over
      // to the next slot.
      for (size_t i = 0; i < payloads.size() && i < 3; ++i) {
        info->video_pts[i] = LeadingNumber(payloads[i].payload_type);
        H264Fmtp h264;
        read_h264_fmtp(payloads[i].fmtp, &h264);
        info->level_ids[i] = h264.profile_level_id;
        CINDRA_LOG(CINDRA_LOG_INFO, "get_info, level_id:%s", info->level_ids[i].c_str());
      }
      info->video_extmaps = desc.extmaps;
      std::vector<SrsMediaPayloadType> fec = desc.find_payloads_by_name("flexfec-03");
      if (!fec.empty()) {
        info->flexfec_pt = static_cast<uint32_t>(LeadingNumber(fec[0].payload_type));
        info->flexfec_clock_rate = fec[0].clock_rate;
        CINDRA_LOG(CINDRA_LOG_NOTICE, "get_info, flexfec_pt:%u, flexfec_clock_rate:%d", info->flexfec_pt,
                   info->flexfec_clock_rate);
      }
      has_video = true;
    } else if (desc.type == "audio") {
      info->audio_iceUfrag = s.ice_ufrag;
      info->audio_icePwd = s.ice_pwd;
      info->audio_mid = desc.mid;
      info->audio_setup = s.setup;
      ReadCrypto(s, &info->audio_hash, &info->audio_algo, &info->audio_crypto);
      if (!desc.ssrc_infos.empty()) info->audio_ssrc = desc.ssrc_infos[0].ssrc;
      std::vector<SrsMediaPayloadType> payloads = desc.find_payloads_by_name(ac);
      if (!payloads.empty()) info->audio_pt = LeadingNumber(payloads[0].payload_type);
      info->audio_extmaps = desc.extmaps;
      has_audio = true;
    } else if (desc.type == "application") {
      info->data_iceUfrag = s.ice_ufrag;
      info->data_icePwd = s.ice_pwd;
      info->data_mid = desc.mid;
      info->data_setup = s.setup;
      ReadCrypto(s, &info->data_hash, &info->data_algo, &info->data_crypto);
      has_data = true;
    } else {
      continue;
    }
    // Stops as soon as all three kinds have been seen; later sections are not read. Until then a
    // repeated section of one kind overwrites the values of the earlier one.
    if (has_audio && has_video && has_data) {
      CINDRA_LOG(CINDRA_LOG_NOTICE, "parse succ");
      return 0;
    }
  }
  // One audio or video section is enough. A description with only a data section ends in -1.
  if (has_audio || has_video) {
    CINDRA_LOG(CINDRA_LOG_NOTICE, "parse succ");
    return 0;
  }
  CINDRA_LOG(CINDRA_LOG_NOTICE, "parse failed");
  return -1;
}
