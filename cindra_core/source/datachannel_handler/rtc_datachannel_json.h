#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>

// Lenient reading and canonical writing of the room protocol's JSON. Readers never throw: a member
// of the wrong kind reads as the protocol's default.
namespace rtc_datachannel_handler {

// The member `name` of `v`, or nullptr when `v` is not an object or has no such member.
const Json::Value* json_member(const Json::Value* v, const char* name);
std::string json_text(const Json::Value* v);
uint64_t json_u64(const Json::Value* v);
int32_t json_s32(const Json::Value* v);
bool json_bool(const Json::Value* v);
// Elements of a list member; nothing for anything else.
const Json::Value* json_list(const Json::Value* v);

// Parses one text (comments allowed, any top-level value); nullopt when it is not JSON.
std::optional<Json::Value> json_parse(const std::string& text);
// Compact, members in ascending byte order, one trailing line feed.
std::string json_write(const Json::Value& v);

// "audio" for 0, "video" for 1, "" for anything else.
const char* stream_type_name(int32_t type);
// "audio" is 0, every other text 1.
int32_t stream_type_of(const std::string& name);

}  // namespace rtc_datachannel_handler
