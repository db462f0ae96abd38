/*
 * Keeps one process-wide maker behind a mutex and uses it to create the local media object.
 */
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"

#include <mutex>

namespace {
std::mutex& MakerMutex() {
  static std::mutex mutex;
  return mutex;
}
MirelRtcRoomApiLocalMedia::Maker& CurrentMaker() {
  // Never deleted, so it stays usable during static destruction.
  static auto* maker = new MirelRtcRoomApiLocalMedia::Maker;
  return *maker;
}
}  // namespace

void MirelRtcRoomApiLocalMedia::setMaker(Maker maker) {
  std::lock_guard<std::mutex> lock(MakerMutex());
  CurrentMaker() = std::move(maker);
}

bool MirelRtcRoomApiLocalMedia::hasMaker() {
  std::lock_guard<std::mutex> lock(MakerMutex());
  return static_cast<bool>(CurrentMaker());
}

// The maker is copied under the lock and run after it is released, so it may call setMaker itself.
// No maker, or a null result, gives the do-nothing base.
std::shared_ptr<MirelRtcRoomApiLocalMedia> MirelRtcRoomApiLocalMedia::make() {
  Maker maker;
  {
    std::lock_guard<std::mutex> lock(MakerMutex());
    maker = CurrentMaker();
  }
  auto media = maker ? maker() : nullptr;
  return media ? media : std::make_shared<MirelRtcRoomApiLocalMedia>();
}
