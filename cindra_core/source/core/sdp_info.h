#pragma once

#include <cstdint>
#include <map>
#include <string>

// Values taken from one local description. Never cleared: a later summary overwrites what it finds.
struct SdpInfo {
  std::string video_iceUfrag, video_icePwd;
  std::string audio_iceUfrag, audio_icePwd;
  std::string data_iceUfrag, data_icePwd;
  std::string video_hash, video_algo, video_crypto;
  std::string audio_hash, audio_algo, audio_crypto;
  std::string data_hash, data_algo, data_crypto;
  std::string video_setup, audio_setup, data_setup;
  std::string video_mid, audio_mid, data_mid;
  // H.264 profile-level-ids and payload numbers of the first three video payloads of the codec.
  std::string level_ids[3];
  int32_t video_pts[3] = {0, 0, 0};
  int32_t audio_pt = 0;
  uint32_t flexfec_pt = 0;
  int32_t flexfec_clock_rate = 0;
  uint32_t video_ssrc = 0;
  uint32_t audio_ssrc = 0;
  uint32_t flexfec_ssrc = 0;
  std::map<int32_t, std::string> video_extmaps;
  std::map<int32_t, std::string> audio_extmaps;
};
