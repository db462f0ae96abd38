#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// A flag of a shared user record: the signalling reader, the media channel and the session set it
// from their own threads, so each read and write is atomic.
class RtcUserFlag {
 public:
  RtcUserFlag(bool value = false) : value_(value) {}  // NOLINT: stands for a plain bool
  RtcUserFlag(const RtcUserFlag& other) : value_(other.value_.load()) {}
  RtcUserFlag& operator=(const RtcUserFlag& other) {
    value_.store(other.value_.load());
    return *this;
  }
  bool operator=(bool value) {
    value_.store(value);
    return value;
  }
  operator bool() const { return value_.load(); }  // NOLINT

 private:
  std::atomic<bool> value_;
};

// An optional text of a shared user record, read and written under its own lock.
class RtcUserText {
 public:
  RtcUserText() = default;
  RtcUserText(const RtcUserText& other) : value_(other.get()) {}
  RtcUserText& operator=(const RtcUserText& other) {
    set(other.get());
    return *this;
  }
  RtcUserText& operator=(std::optional<std::string> value) {
    set(std::move(value));
    return *this;
  }
  operator std::optional<std::string>() const { return get(); }  // NOLINT
  std::optional<std::string> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void set(std::optional<std::string> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
  }
  bool has_value() const { return get().has_value(); }
  friend bool operator==(const RtcUserText& a, const std::optional<std::string>& b) { return a.get() == b; }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> value_;
};

// A room member as reported to the application. Shared between the signal channel's user list,
// the media channel and the session: the id and name are fixed at creation, the attribute and the
// flags may change on any of their threads.
struct RtcRoomUserInfo {
  std::optional<int64_t> userID;
  std::string userName;
  RtcUserText attribute;
  int role = 0;
  RtcUserFlag remotePushing = false;  // YES for the local user and for a remote user who publishes
  RtcUserFlag remote = false;         // NO for the local user
  RtcUserFlag streaming = false;
  RtcUserFlag video = false;
  RtcUserFlag audio = false;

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
