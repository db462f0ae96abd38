#include "sdk/MirelRtcRoom/MirelRtcRoomApiSession.h"

#include <mutex>

#include "sdk/MirelRtcRoom/MirelRtcRoomApiRTCClientSession.h"

namespace {
std::mutex& MakerMutex() {
  static std::mutex mutex;
  return mutex;
}
MirelRtcRoomApiSession::Maker& CurrentMaker() {
  static auto* maker = new MirelRtcRoomApiSession::Maker;
  return *maker;
}
}  // namespace

void MirelRtcRoomApiSession::setMaker(Maker maker) {
  std::lock_guard<std::mutex> lock(MakerMutex());
  CurrentMaker() = std::move(maker);
}

std::shared_ptr<MirelRtcRoomApiSession> MirelRtcRoomApiSession::make(const Params& params) {
  Maker maker;
  {
    std::lock_guard<std::mutex> lock(MakerMutex());
    maker = CurrentMaker();
  }
  return maker ? maker(params) : MirelRtcRoomApiRTCClientSession::make(params);
}
