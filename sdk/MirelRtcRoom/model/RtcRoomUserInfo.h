#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// A room member as reported to the application.
struct RtcRoomUserInfo {
  std::optional<int64_t> userID;
  std::string userName;
  std::optional<std::string> attribute;
  int role = 0;
  bool remotePushing = false;  // YES for the local user and for a remote user who publishes
  bool remote = false;         // NO for the local user
  bool streaming = false;
  bool video = false;
  bool audio = false;

  RtcRoomUserInfo() = default;
  RtcRoomUserInfo(std::optional<int64_t> userID, std::string userName)
      : userID(userID), userName(std::move(userName)) {}

  // The record's own copy rule: id, name and the five flags; the copy has no attribute and
  // role 0. (The C++ copy, used for storage, keeps every field.)
  RtcRoomUserInfo copy() const {
    RtcRoomUserInfo c(userID, userName);
    c.remote = remote;
    c.remotePushing = remotePushing;
    c.streaming = streaming;
    c.video = video;
    c.audio = audio;
    return c;
  }
};
