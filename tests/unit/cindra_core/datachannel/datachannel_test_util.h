#pragma once

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/rtc_datachannel_handler.h"

namespace dc_test {

using namespace rtc_datachannel_handler;

inline std::string Streams(const std::vector<PublisherStream>& streams) {
  std::string out = "[";
  for (const auto& s : streams) out += s.type + "/" + s.mid + "/" + (s.connected ? "1" : "0") + ";";
  return out + "]";
}

inline std::string Streams(const std::vector<ConfiguredPublishStreamInfo>& streams) {
  std::string out = "[";
  for (const auto& s : streams) {
    out += std::to_string(s.type) + "/" + s.mid + "/" + (s.sending ? "1" : "0") + "/" + s.method + ";";
  }
  return out + "]";
}

// Writes every callback of a handler as one line of text.
struct Recorder {
  std::vector<std::string> events;
  std::vector<std::string> sent;

  void Attach(RtcDataChannelHandler& h) {
    h.set_send_message_callback([this](DataChannelDirection d, MessageType t, const std::string& text) {
      sent.push_back(std::to_string(d) + " " + std::to_string(t) + " " + text);
    });
    h.set_mrtcup_callback([this](MRTCUpInfo i) { Add("mrtcup " + std::to_string(i.handleId) + " " + i.clientUdpIp); });
    h.set_media_state_callback([this](MediaStateInfo i) {
      Add("media " + i.mid + " " + std::to_string(i.handleId) + " " + i.type + " " + (i.receiving ? "1" : "0"));
    });
    h.set_slow_link_callback([this](SlowLinkInfo i) {
      Add("slowlink " + std::to_string(i.handleId) + " " + (i.uplink ? "1" : "0") + " " + i.mid + " " + i.type + " " +
          std::to_string(i.nacks));
    });
    h.set_feed_info_callback([this](FeedInfo i) {
      Add("feedInfo " + std::to_string(i.handleId) + " " + i.mid + " " + i.type + " " + std::to_string(i.feedId) +
          " " + i.feedMid);
    });
    h.set_publisher_list_callback([this](std::vector<PublisherInfo> l) {
      std::string s = "publishers";
      for (const auto& p : l) s += " " + std::to_string(p.userId) + "|" + p.display + "|" + p.attribute + "|" + Streams(p.streams);
      Add(s);
    });
    h.set_audio_levels_callback([this](std::vector<AudioLevel> l) {
      std::string s = "talking";
      for (const auto& a : l) s += " " + std::to_string(a.userId) + "/" + std::to_string(a.level) + "/" + std::to_string(a.order);
      Add(s);
    });
    h.set_publisher_stream_callback([this](PublisherInfo p) {
      Add("published " + std::to_string(p.userId) + "|" + p.display + "|" + p.attribute + "|" + Streams(p.streams));
    });
    h.set_user_leaved_callback([this](uint64_t id, std::string display) { Add("leaved " + std::to_string(id) + " " + display); });
    h.set_user_joined_callback([this](PublisherInfo p) {
      Add("joined " + std::to_string(p.userId) + "|" + p.display + "|" + Streams(p.streams));
    });
    h.set_user_event_callback([this](UserEvent e) {
      Add("user_event " + std::to_string(e.type) + " " + std::to_string(e.userId) + " " + e.nickname + " " + Streams(e.streams));
    });
    h.set_user_state_callback([this](UserState s) {
      Add("user_state " + std::to_string(s.userId) + " " + s.nickname + " " + s.attribute + " " + s.broadcastInfo + " " +
          Streams(s.streams));
    });
    h.set_custom_message_callback([this](UserCustomMessage m) {
      Add("message " + std::to_string(m.from) + ">" + std::to_string(m.to) + " " + m.message + " b" +
          (m.broadcast ? "1" : "0") + " r" + (m.reliable ? "1" : "0"));
    });
    h.set_shutdown_callback([this](ShutdownInfo i) { Add("shutdown " + std::to_string(i.handleId) + " " + std::to_string(i.code)); });
  }
  void Add(const std::string& s) { events.push_back(s); }
};

inline Json::Value CompressedFixtures() {
  std::ifstream in(MRTC_FIXTURES_DIR "/datachannel/compressed_events.json");
  Json::Value v;
  in >> v;
  return v;
}

// Python's json module as the judge of written texts: compact, keys ascending, one trailing LF.
inline std::string CheckWithPython(const std::vector<std::string>& texts) {
  char path[] = "/tmp/dc_texts_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "mkstemp failed";
  FILE* f = fdopen(fd, "w");
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  Json::Value list(Json::arrayValue);
  for (const auto& t : texts) list.append(t);
  std::string all = Json::writeString(w, list);
  fwrite(all.data(), 1, all.size(), f);
  fclose(f);
  std::string cmd = std::string("/usr/bin/python3 -c '") +
                    "import json,sys\n"
                    "texts = json.load(open(sys.argv[1]))\n"
                    "for t in texts:\n"
                    "    assert t.endswith(\"\\n\") and not t.endswith(\"\\n\\n\"), repr(t)\n"
                    "    def hook(p):\n"
                    "        keys = [k for k, _ in p]\n"
                    "        assert keys == sorted(keys), keys\n"
                    "        return dict(p)\n"
                    "    v = json.loads(t, object_pairs_hook=hook)\n"
                    "    assert json.dumps(v, separators=(\",\", \":\"), sort_keys=True, ensure_ascii=False) + \"\\n\" == t, repr(t)\n"
                    "print(\"ok\", len(texts))' " +
                    path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof(buf), p)) out += buf;
  if (p) pclose(p);
  std::remove(path);
  return out;
}

}  // namespace dc_test
