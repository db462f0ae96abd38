/*
 * Holds session state for the facade and forwards events to the application's delegate. The send
 * operations take a strong reference to the weakly held delegate and make at most one callback on
 * the calling thread, so an event is dropped when the delegate is gone. Several of them write a
 * log line first, which therefore appears even without a delegate. The reconnection status is kept
 * apart in an atomic, changed either unconditionally or by compare and set.
 */
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"

#include <json/writer.h>

#include "platform/foundation/console.h"
#include "sdk/util/RTCLogging.h"

namespace {

// A value other than idle or prepare reads as "start", also one outside the enum.
const char* StatusName(int64_t status) {
  if (status == kRtcReconnectIdle) return "idle";
  if (status == kRtcReconnectPrepare) return "prepare";
  return "start";
}

// The empty indentation keeps the JSON on one line, so it fits into a single log message.
std::string Compact(const Json::Value& value) {
  if (value.isNull()) return "(null)";
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace

RtcRoomApiData::RtcRoomApiData() = default;

// The statistics, the external renderer and the log sink are released here, ahead of the log line;
// the remaining members go after the body, in reverse order of declaration.
RtcRoomApiData::~RtcRoomApiData() {
  engineStatisticsInfo = Json::Value();
  videoExternalRender.reset();
  rtcCallbackLogger.reset();
  platform::foundation::ConsoleWrite("RtcRoomApiData dealloc!");
}

// Stores whatever the current status is; a caller that must not overwrite another thread's change
// needs compareAndSetReStatus.
void RtcRoomApiData::setReStatus(int64_t status) {
  reStatus_.store(status);
  platform::foundation::ConsoleWrite(std::string("RtcRoomApiData reset status: ") +
                                     StatusName(status));
}

bool RtcRoomApiData::compareAndSetReStatus(int64_t expected, int64_t desired) {
  // The strong form does not fail spuriously, so false means that the status really differed. With
  // idle to prepare called twice, the first call returns true and the second finds prepare,
  // returns false and logs nothing. The value found lands in the local copy of expected and does
  // not reach the caller.
  if (!reStatus_.compare_exchange_strong(expected, desired)) return false;
  platform::foundation::ConsoleWrite(std::string("RtcRoomApiData reset status: ") +
                                     StatusName(desired));
  return true;
}

// The reconnection status is left alone too.
void RtcRoomApiData::reset() {
  startConnTS = 0;
  loginSuccTS = 0;
}

void RtcRoomApiData::sendMediaStreamStateChange(bool isPublish, int64_t state) {
  // The strong reference d lives until the callback returns, so the delegate cannot be destroyed
  // in the middle of it.
  if (auto d = delegate()) d->onMediaStreamStateChange(isPublish, state);
}

void RtcRoomApiData::sendConnectionStateChanged(int64_t state, int64_t reason) {
  if (auto d = delegate()) d->onConnectionStateChanged(state, reason);
}

void RtcRoomApiData::sendRemoteMediaAvailable(int64_t mediaType, int64_t uid,
                                              const std::string& desc, bool available) {
  // The type is checked before the delegate, so an unknown type is logged even when nobody
  // listens.
  if (mediaType != 1 && mediaType != 2) {
    RTCLogInfo("sendRemoteMediaAvailable unknow media type:%d", static_cast<int>(mediaType));
    return;
  }
  auto d = delegate();
  if (!d) return;
  if (mediaType == 2) {
    d->onRemoteUserAudioAvailable(uid, desc, available);
  } else {
    d->onRemoteUserVideoAvailable(uid, desc, available);
  }
}

void RtcRoomApiData::sendPullRemoteState(int64_t uid, int32_t netState, int32_t demoteState) {
  if (auto d = delegate()) d->onPullRemoteState(uid, netState, demoteState);
}

void RtcRoomApiData::sendError(int64_t code, const std::string& errMsg,
                               const Json::Value& extInfo) {
  RTCLogInfo("sendError code:%lld, msg:%s, info:%s", static_cast<long long>(code), errMsg.c_str(),
             Compact(extInfo).c_str());
  if (auto d = delegate()) d->onError(code, errMsg, extInfo);
}

void RtcRoomApiData::sendWarn(int64_t code, const std::string& warnMsg,
                              const Json::Value& extInfo) {
  RTCLogInfo("sendWarn code:%lld, msg:%s, info:%s", static_cast<long long>(code), warnMsg.c_str(),
             Compact(extInfo).c_str());
  if (auto d = delegate()) d->onWarning(code, warnMsg, extInfo);
}

void RtcRoomApiData::sendLivePublishState(int64_t mode, const std::string& url, int64_t state) {
  RTCLogInfo("sendLivePublishState mode:%d, url:%s, state:%d", static_cast<int>(mode), url.c_str(),
             static_cast<int>(state));
  if (auto d = delegate()) d->onLivePublishState(mode, url, state);
}

void RtcRoomApiData::sendMediaRealyState(int64_t type, int64_t state) {
  RTCLogInfo("sendMediaRealyState type:%d, state:%d", static_cast<int>(type),
             static_cast<int>(state));
  if (auto d = delegate()) d->onMediaRelayState(type, state);
}

void RtcRoomApiData::sendStreamChangeState(int64_t mediaType, int64_t uid, const std::string& name,
                                           const std::string& desc, int64_t state) {
  RTCLogInfo("sendStreamChangeState type:%d, uid:%lld state:%d", static_cast<int>(mediaType),
             static_cast<long long>(uid), static_cast<int>(state));
  auto d = delegate();
  if (!d) return;
  // Unlike sendRemoteMediaAvailable, another media type has no message of its own here; only the
  // general line above shows it.
  if (mediaType == 2) {
    d->onAudioStreamChangedState(uid, name, desc, state);
  } else if (mediaType == 1) {
    d->onVideoStreamChangedState(uid, name, desc, state);
  }
}

void RtcRoomApiData::sendFirstVideoFrame(int64_t uid, int32_t width, int32_t height) {
  RTCLogInfo("sendFirstVideoFrame uid:%ld, width:%d height:%d", static_cast<long>(uid), width,
             height);
  if (auto d = delegate()) d->onFirstVideoFrame(uid, width, height);
}
