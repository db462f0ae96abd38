/*
 * Gives audio formats their payload type numbers from one map, which the constructor fills with
 * fixed entries and GetMappingFor extends on demand. A lookup tries the exact format first, then
 * the format without parameters, and only when both miss is a free number taken. Numbers are never
 * given back, so a format keeps its number for the life of the mapper.
 */
#include "engine/media/engine/payload_type_mapper.h"

#include <algorithm>
#include <cctype>

namespace cricket {

namespace {

std::string Lower(std::string s) {
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
  // which a plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

PayloadTypeMapper::PayloadTypeMapper() {
  using webrtc::SdpAudioFormat;
  const std::pair<SdpAudioFormat, int> table[] = {
      // RFC 3551 static assignments.
      {{"PCMU", 8000, 1}, 0},
      {{"GSM", 8000, 1}, 3},
      {{"G723", 8000, 1}, 4},
      {{"DVI4", 8000, 1}, 5},
      {{"DVI4", 16000, 1}, 6},
      {{"LPC", 8000, 1}, 7},
      {{"PCMA", 8000, 1}, 8},
      {{"G722", 8000, 1}, 9},
      {{"L16", 44100, 2}, 10},
      {{"L16", 44100, 1}, 11},
      {{"QCELP", 8000, 1}, 12},
      {{"CN", 8000, 1}, 13},
      {{"MPA", 90000, 0}, 14},
      {{"MPA", 90000, 1}, 14},
      {{"G728", 8000, 1}, 15},
      {{"DVI4", 11025, 1}, 16},
      {{"DVI4", 22050, 1}, 17},
      {{"G729", 8000, 1}, 18},
      // The engine's own.
      {{"ILBC", 8000, 1}, 102},
      {{"ISAC", 16000, 1}, 103},
      {{"ISAC", 32000, 1}, 104},
      {{"CN", 16000, 1}, 105},
      {{"CN", 32000, 1}, 106},
      {{"opus", 48000, 2, {{"minptime", "10"}, {"useinbandfec", "1"}}}, 111},
      {{"telephone-event", 48000, 1}, 110},
      {{"telephone-event", 32000, 1}, 112},
      {{"telephone-event", 16000, 1}, 113},
      {{"telephone-event", 8000, 1}, 126},
      // Our added audio codecs.
      {{"MP4A-ADTS", 48000, 2}, 114},
      {{"MP4A-ADTS", 44100, 2}, 115},
      {{"MP4A-LATM", 48000, 2}, 116},
      {{"MP4A-LATM", 44100, 2}, 117},
      {{"AMR-WB", 16000, 1}, 98},
  };
  for (const auto& [format, pt] : table) {
    mappings_.emplace(KeyOf(format), pt);
    // Two formats may share a number, as the two MPA entries do with 14; the set holds it once.
    used_.insert(pt);
  }
}

PayloadTypeMapper::Key PayloadTypeMapper::KeyOf(const webrtc::SdpAudioFormat& f) {
  // Only the name ignores case. Parameter names and values must match exactly, but their order
  // does not matter, since they are in a map.
  return {Lower(f.name), f.clockrate_hz, f.num_channels, f.parameters};
}

std::optional<int> PayloadTypeMapper::FindMappingFor(const webrtc::SdpAudioFormat& format) const {
  auto it = mappings_.find(KeyOf(format));
  if (it != mappings_.end()) return it->second;
  // A format the table lists without parameters keeps its number whatever parameters it has
  // (AMR-WB's "octet-align", AAC's "config").
  webrtc::SdpAudioFormat bare(format.name, format.clockrate_hz, format.num_channels);
  // Opus is listed with its parameters, so this step does not find the table's 111 for opus with
  // other parameters; GetMappingFor then takes a new number for it.
  it = mappings_.find(KeyOf(bare));
  if (it != mappings_.end()) return it->second;
  return std::nullopt;
}

std::optional<int> PayloadTypeMapper::GetMappingFor(const webrtc::SdpAudioFormat& format) {
  if (auto pt = FindMappingFor(format)) return pt;
  while (next_dynamic_ <= 127 && used_.count(next_dynamic_)) ++next_dynamic_;
  if (next_dynamic_ > 127) return std::nullopt;
  // The first new formats get 96, 97 and 99, because the table uses 98. The increment moves past
  // the number just given, and after 127 the check above ends the supply.
  const int pt = next_dynamic_++;
  used_.insert(pt);
  mappings_.emplace(KeyOf(format), pt);
  return pt;
}

std::optional<Codec> PayloadTypeMapper::ToAudioCodec(const webrtc::SdpAudioFormat& format) {
  auto pt = GetMappingFor(format);
  // Only a format that needs a new number can fail here; known ones still convert when the range
  // is used up.
  if (!pt) return std::nullopt;
  Codec c;
  c.id = *pt;
  c.name = format.name;
  c.clockrate = format.clockrate_hz;
  // One channel is not written in the rtpmap.
  c.channels = format.num_channels > 1 ? int(format.num_channels) : 0;
  for (const auto& [k, v] : format.parameters) c.params.emplace_back(k, v);
  return c;
}

}  // namespace cricket
