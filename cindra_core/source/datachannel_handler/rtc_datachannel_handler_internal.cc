// Receiving side: dispatch of received texts by "type" and "event".
#include "cindra_core/source/datachannel_handler/rtc_datachannel_handler_internal.h"

#include <chrono>
#include <cstring>

#include "cindra_core/source/datachannel_handler/inflate_base64_message.h"
#include "cindra_core/source/datachannel_handler/rtc_datachannel_json.h"
#include "cindra_core/source/log/cindra_log.h"

namespace rtc_datachannel_handler {

namespace {

const Json::Value* M(const Json::Value* v, const char* name) { return json_member(v, name); }
std::string Text(const Json::Value* v, const char* name) { return json_text(M(v, name)); }

template <typename F>
void ForEach(const Json::Value* list, F f) {
  if (!json_list(list)) return;
  for (Json::ArrayIndex i = 0; i < list->size(); ++i) f(&(*list)[i]);
}

// Shared by "published" and "userstreamstate", whose stream entries have the same shape. It fills
// type, mid and sending; a missing list yields an empty vector.
std::vector<ConfiguredPublishStreamInfo> ReadClientStreams(const Json::Value* d) {
  std::vector<ConfiguredPublishStreamInfo> streams;
  ForEach(M(d, "streams"), [&](const Json::Value* s) {
    ConfiguredPublishStreamInfo info;
    info.type = stream_type_of(Text(s, "type"));
    info.mid = Text(s, "mid");
    info.sending = json_bool(M(s, "sending"));
    streams.push_back(info);
  });
  return streams;
}

}  // namespace

// Both sources are defaults that set_clock() and set_transaction_id_source() can replace. The
// steady clock keeps a change of the system time from ageing pending requests.
RtcDataChannelHandlerInternal::RtcDataChannelHandlerInternal()
    : now_ms_([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }),
      id_source_(&RtcDataChannelHandlerInternal::make_transaction_id) {}

void RtcDataChannelHandlerInternal::process_message(const std::string& text) { handle_message(text); }

// Text that does not parse, is not a JSON object or has an unknown type is dropped without a
// callback. The parsed tree lives in this frame, so the handlers below may hold pointers into it
// until they return, but not longer.
void RtcDataChannelHandlerInternal::handle_message(const std::string& text) {
  std::optional<Json::Value> parsed = json_parse(text);
  if (!parsed || !parsed->isObject()) return;
  const Json::Value& root = *parsed;
  const std::string type = Text(&root, "type");
  if (type == "MRTC_CLIENT_SIGNAL") {
    handle_signal_response(root);
  } else if (type == "MRTC_SERVER_P2P_EVENT") {
    handle_server_p2p_event(root);
  } else if (type == "MRTC_SERVER_BROADCAST_EVENT") {
    handle_server_broadcast_event(root);
  } else if (type == "MRTC_CLIENT_BROADCAST_EVENT") {
    handle_client_broadcast_event(root);
  } else if (type == "MRTC_CLIENT_P2P_EVENT") {
    // The two flags are broadcast and reliable. They follow from the message type, not from the
    // body: MRTC_CLIENT_UNRELIABLE_MESSAGE gives true and false, MRTC_CLIENT_P2P_MESSAGE gives
    // false and true.
    if (Text(M(&root, "data"), "event") == "usermessage") handle_user_message(root, false, true);
  } else if (type == "MRTC_CLIENT_MESSAGE") {
    handle_user_message(root, true, true);
  } else if (type == "MRTC_CLIENT_UNRELIABLE_MESSAGE") {
    handle_user_message(root, true, false);
  } else if (type == "MRTC_CLIENT_P2P_MESSAGE") {
    handle_user_message(root, false, true);
  }
}

// Events about one handle. The records are filled by position, so the braces must follow the field
// order in the records header. An unknown event is ignored.
void RtcDataChannelHandlerInternal::handle_server_p2p_event(const Json::Value& root) {
  const Json::Value* d = M(&root, "data");
  const std::string event = Text(d, "event");
  if (event == "mrtcup") {
    MRTCUpInfo info{json_u64(M(d, "handleId")), Text(d, "clientUdpIp")};
    if (mrtcup) mrtcup(info);
  } else if (event == "media") {
    MediaStateInfo info;
    info.mid = Text(d, "mid");
    info.handleId = json_u64(M(d, "handleId"));
    info.type = Text(d, "type");
    // Either key lands in `receiving`, and "receiving" wins when both are present: {"sending":
    // true} alone gives true, while {"receiving": false, "sending": true} gives false. With
    // neither, the record's default stays.
    if (const Json::Value* r = M(d, "receiving")) {
      info.receiving = json_bool(r);
    } else if (const Json::Value* s = M(d, "sending")) {
      info.receiving = json_bool(s);
    }
    if (media_state) media_state(info);
  } else if (event == "slowlink") {
    SlowLinkInfo info{json_u64(M(d, "handleId")), json_bool(M(d, "uplink")), Text(d, "mid"), Text(d, "type"),
                      json_s32(M(d, "nacks"))};
    if (slow_link) slow_link(info);
  } else if (event == "feedInfo") {
    FeedInfo info{json_u64(M(d, "handleId")), Text(d, "mid"), Text(d, "type"), json_s32(M(d, "feedId")),
                  Text(d, "feedMid")};
    if (feed_info) feed_info(info);
  } else if (event == "shutdown") {
    ShutdownInfo info{json_u64(M(d, "handleId")), json_s32(M(d, "code"))};
    if (shutdown) shutdown(info);
  }
}

// Handles plain and compressed events alike: `body` points either at "data" inside root or at the
// inflated document, and the event code below need not know which.
void RtcDataChannelHandlerInternal::handle_server_broadcast_event(const Json::Value& root) {
  // Declared outside the compressed branch because `body` may point to it until the end of the
  // method.
  Json::Value inflated;
  const Json::Value* body = M(&root, "data");
  if (json_bool(M(&root, "compressed"))) {
    // When compressed, "data" is a Base64 string and not an object.
    const std::string encoded = Text(&root, "data");
    auto start = std::chrono::steady_clock::now();
    std::string text;
    inflate_base64_message(encoded, text);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    CINDRA_LOG(CINDRA_LOG_INFO, "uncompress, encoded:%zu, inflated:%zu, cost:%lldms", encoded.size(), text.size(),
               static_cast<long long>(ms));
    // Tests the text and not the return value, because inflate_base64_message returns 0 yet leaves
    // the text empty when the inflated bytes are not UTF-8.
    if (text.empty()) {
      CINDRA_LOG(CINDRA_LOG_ERROR, "uncompress error");
      return;
    }
    std::optional<Json::Value> parsed = json_parse(text);
    if (!parsed) {
      CINDRA_LOG(CINDRA_LOG_ERROR, "uncompress parse error");
      return;
    }
    inflated = std::move(*parsed);
    body = &inflated;
  }
  const std::string event = Text(body, "event");
  if (event == "publishers") {
    // Here the user id is under "userId" and the stream flag under "connected"; the events below
    // keep the id under "publisher".
    std::vector<PublisherInfo> list;
    ForEach(M(body, "publishers"), [&](const Json::Value* p) {
      PublisherInfo info;
      info.userId = json_u64(M(p, "userId"));
      info.attribute = Text(p, "attribute");
      info.display = Text(p, "display");
      ForEach(M(p, "streams"), [&](const Json::Value* s) {
        info.streams.push_back({Text(s, "type"), Text(s, "mid"), json_bool(M(s, "connected"))});
      });
      list.push_back(std::move(info));
    });
    // Called for an empty list too, so the receiver can tell that nobody is publishing.
    if (publisher_list) publisher_list(std::move(list));
  } else if (event == "published") {
    PublisherInfo info;
    info.userId = json_u64(M(body, "publisher"));
    info.display = Text(body, "display");
    // Type and mid sit directly in the body, so the record gets exactly one stream. No streaming
    // state is read, hence false.
    info.streams.push_back({Text(body, "type"), Text(body, "mid"), false});
    if (publisher_stream) publisher_stream(std::move(info));
  } else if (event == "leaved") {
    if (user_leaved) user_leaved(json_u64(M(body, "publisher")), Text(body, "display"));
  } else if (event == "joined") {
    PublisherInfo info;
    info.userId = json_u64(M(body, "publisher"));
    info.display = Text(body, "display");
    ForEach(M(body, "streams"), [&](const Json::Value* s) {
      std::string type = Text(s, "type");
      // Other kinds are left out: entries of type "audio" and "data" give one stream. The
      // "publishers" event above does not filter this way.
      if (type == "audio" || type == "video") info.streams.push_back({type, Text(s, "mid"), false});
    });
    if (user_joined) user_joined(std::move(info));
  } else if (event == "talking") {
    // Levels arrive as one batch and are passed on as one vector in the order of the list.
    std::vector<AudioLevel> levels;
    ForEach(M(body, "list"), [&](const Json::Value* e) {
      levels.push_back({json_u64(M(e, "id")), json_s32(M(e, "level")), json_s32(M(e, "order"))});
    });
    if (audio_levels) audio_levels(std::move(levels));
  }
}

void RtcDataChannelHandlerInternal::handle_client_broadcast_event(const Json::Value& root) {
  const Json::Value* d = M(&root, "data");
  const std::string event = Text(d, "event");
  // The index is the event's numeric type, so the order must match NSUserEvent: "unpublished" is
  // found at 3. Inserting a name in the middle would renumber those after it.
  static const char* const kUserEvents[] = {"joined", "leaved", "published", "unpublished"};
  for (int32_t type = 0; type < 4; ++type) {
    if (event != kUserEvents[type]) continue;
    UserEvent e;
    e.type = type;
    e.userId = json_u64(M(d, "userId"));
    e.nickname = Text(d, "nickname");
    // The other three events keep an empty stream list even if the text contains one.
    if (type == 2) e.streams = ReadClientStreams(d);
    if (user_event) user_event(std::move(e));
    return;
  }
  if (event == "userstreamstate") {
    UserState s;
    s.userId = json_u64(M(d, "userId"));
    s.nickname = Text(d, "nickname");
    s.attribute = Text(d, "attribute");
    s.broadcastInfo = Text(d, "broadcastInfo");
    s.streams = ReadClientStreams(d);
    if (user_state) user_state(std::move(s));
  } else if (event == "usermessage") {
    // Passes root and not `d`, since the sender and receiver ids are read from the top level. The
    // flags equal those of MRTC_CLIENT_MESSAGE.
    handle_user_message(root, true, true);
  }
}

// Common end of all custom message types. "from" and "to" come from the envelope, the text from
// "data".
void RtcDataChannelHandlerInternal::handle_user_message(const Json::Value& root, bool broadcast, bool reliable) {
  const Json::Value* d = M(&root, "data");
  // Some callers select by message type alone, so the event name is checked here; anything but
  // "usermessage" is dropped.
  if (Text(d, "event") != "usermessage") return;
  UserCustomMessage m{json_u64(M(&root, "from")), json_u64(M(&root, "to")), Text(d, "message"), broadcast, reliable};
  if (custom_message) custom_message(std::move(m));
}

}  // namespace rtc_datachannel_handler
