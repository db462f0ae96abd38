/*
 * Looks up a media server over HTTP, starts the UDP probe against it and posts results to the
 * delegate on the main queue. initProbeTest registers the object under a number, and that number
 * travels through the probe as its context, so OnProbeResult can find the object again or drop the
 * result. ConfigMutex guards the lookup settings, ProbeMutex the registry and the id of the
 * probe's owner. Lookup failures take the same delegate path through stopLastmileWithException.
 */
#include "sdk/MirelRtcRoom/MirelRtcLastmile.h"

#include <atomic>
#include <map>
#include <mutex>

#include "cindra_core/source/lastmile/lastmile_probe.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/url_session.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCUtilities.h"

namespace {

// Used as a plain prefix: the app id is appended right after it.
constexpr const char* kLookupPathFormat = "/mrtc/client/mediaserver/ip?appId=";

std::mutex& ConfigMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& BaseUrl() {
  // Allocated once and not destroyed, so threads still running at process exit can use it.
  static auto* url = new std::string("https://127.0.0.1:8443");
  return *url;
}
std::string& CaFile() {
  static auto* path = new std::string;
  return *path;
}

// Probe contexts: a number per object, so a result that arrives after the object went finds
// nothing instead of a dangling pointer.
std::mutex& ProbeMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<uint64_t, std::weak_ptr<MirelRtcLastmile>>& Probes() {
  static auto* probes = new std::map<uint64_t, std::weak_ptr<MirelRtcLastmile>>;
  return *probes;
}
// Ids start at 1, which leaves 0 in runningProbeId to mean that no object owns the probe.
std::atomic<uint64_t> nextProbeId{1};
uint64_t runningProbeId = 0;  // under ProbeMutex

// Hides the token for logging: with token "abc", "&token=abc&kcpturn=false" becomes
// "&token=******&kcpturn=false". Matching the key as well keeps the same text elsewhere, such as
// in the app id, from being replaced instead.
std::string MaskToken(std::string url, const std::string& token) {
  if (token.empty()) return url;
  std::string key = "&token=" + token;
  auto at = url.find(key);
  if (at != std::string::npos) url.replace(at, key.size(), std::string("&token=******"));
  return url;
}

RtcLastmileResult ResultFromProbe(const LastmileResult& r) {
  RtcLastmileResult result;
  result.uplinkReport.lossRate = r.uplink_lossrate;
  result.uplinkReport.bandwidth = r.uplink_bwe;
  result.uplinkReport.jitter = r.uplink_jitter;
  result.downlinkReport.lossRate = r.downlink_lossrate;
  result.downlinkReport.bandwidth = r.downlink_bwe;
  result.downlinkReport.jitter = r.downlink_jitter;
  result.rtt = r.rtt;
  result.quality = r.quality;
  result.state = r.state;
  return result;
}

void OnProbeResult(void* user, LastmileResult r) {
  auto id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user));
  // Declared outside the locked block on purpose. If this turns out to be the last reference, the
  // destructor runs after the lock is released; it takes ProbeMutex itself, which is not
  // recursive.
  std::shared_ptr<MirelRtcLastmile> self;
  {
    std::lock_guard<std::mutex> lock(ProbeMutex());
    auto it = Probes().find(id);
    if (it != Probes().end()) self = it->second.lock();
  }
  if (!self) return;
  RtcLastmileResult result = ResultFromProbe(r);
  std::weak_ptr<MirelRtcLastmile> weak = self;
  self->executeDelegateBlock([weak, result](std::shared_ptr<MirelRtcLastmileDelegate> delegate) {
    auto strong = weak.lock();
    if (delegate && strong) delegate->rtcLastmile(*strong, result);
  });
}

}  // namespace

void MirelRtcLastmile::setServerUrl(const std::string& url) {
  if (url.empty()) return;
  // The setting is shared by the whole process, so a change affects lookups that start later, from
  // whichever object.
  std::lock_guard<std::mutex> lock(ConfigMutex());
  BaseUrl() = url;
}

std::string MirelRtcLastmile::serverUrl() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return BaseUrl();
}

void MirelRtcLastmile::setServerCaFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  CaFile() = path;
}

std::shared_ptr<MirelRtcLastmile> MirelRtcLastmile::initProbeTest(
    const std::string& appId, const std::string& tokenStr, int uplinkBitrate, int downlinkBitrate,
    std::shared_ptr<MirelRtcLastmileDelegate> delegate) {
  std::shared_ptr<MirelRtcLastmile> lastmile(new MirelRtcLastmile);
  lastmile->rtcLastmileDelegate_ = delegate;
  lastmile->appId_ = appId;
  lastmile->tokenStr_ = tokenStr;
  lastmile->probeId_ = nextProbeId++;
  {
    std::lock_guard<std::mutex> lock(ProbeMutex());
    // Registered before the start so that the first result already finds the object. The map holds
    // it weakly and does not prolong its life.
    Probes()[lastmile->probeId_] = lastmile;
  }
  lastmile->startProbeTest(uplinkBitrate, downlinkBitrate);
  return lastmile;
}

MirelRtcLastmile::~MirelRtcLastmile() {
  RTCLogInfo("lastmile dealloc");
  // Called before the lock is taken, because stopProbeTest locks ProbeMutex too and would deadlock
  // under it.
  stopProbeTest();
  std::lock_guard<std::mutex> lock(ProbeMutex());
  Probes().erase(probeId_);
}

void MirelRtcLastmile::startProbeTest(int uplinkBitrate, int downlinkBitrate) {
  // The strong capture keeps the object alive until the lookup has answered, even if the caller
  // lets go of it.
  requestLastmileConfig([self = shared_from_this(), uplinkBitrate, downlinkBitrate](
                            const std::string& ip, int32_t port, int64_t udpToken) {
    // From bit/s to kbit/s by integer division: 1500000 becomes 1500, and anything from 0 to 999
    // becomes 0.
    uint32_t up = static_cast<uint32_t>(uplinkBitrate / 1000);
    uint32_t down = static_cast<uint32_t>(downlinkBitrate / 1000);
    {
      // The probe keeps one test per process: the first starter owns it until it stops it.
      std::lock_guard<std::mutex> lock(ProbeMutex());
      if (runningProbeId == 0) runningProbeId = self->probeId_;
    }
    lastmile_start_test(reinterpret_cast<void*>(static_cast<uintptr_t>(self->probeId_)),
                        ip.c_str(), port, up, down, static_cast<uint64_t>(udpToken), OnProbeResult);
  });
}

void MirelRtcLastmile::stopProbeTest() {
  {
    std::lock_guard<std::mutex> lock(ProbeMutex());
    // Another object's probe is not ours to stop.
    if (runningProbeId != probeId_) return;
    // Cleared under the lock, so a second stop, such as the destructor's, returns early.
    runningProbeId = 0;
  }
  lastmile_stop_test();
}

void MirelRtcLastmile::stopLastmileWithException() {
  RtcLastmileResult result;
  result.state = 3;
  std::weak_ptr<MirelRtcLastmile> weak = weak_from_this();
  executeDelegateBlock([weak, result](std::shared_ptr<MirelRtcLastmileDelegate> delegate) {
    auto strong = weak.lock();
    if (delegate && strong) delegate->rtcLastmile(*strong, result);
  });
}

void MirelRtcLastmile::requestLastmileConfig(ConfigCompletion completion) {
  platform::foundation::URLRequest request;
  {
    // URL and CA file are read under one lock and copied into the request; the lock is gone before
    // the request starts.
    std::lock_guard<std::mutex> lock(ConfigMutex());
    request.url = BaseUrl() + kLookupPathFormat + appId_ + "&token=" + tokenStr_ + "&kcpturn=false";
    request.caFile = CaFile();
  }
  RTCLogInfo("lastmile url:%s", MaskToken(request.url, tokenStr_).c_str());
  auto self = shared_from_this();
  platform::foundation::URLSession::Shared().dataTask(
      std::move(request),
      [self, completion = std::move(completion)](
          const std::optional<platform::foundation::HTTPURLResponse>& response,
          const std::vector<uint8_t>& data, const std::optional<platform::foundation::URLError>&) {
        // No response at all gives status 0, so transport errors and HTTP errors share the failure
        // branch below.
        int status = response ? static_cast<int>(response->statusCode) : 0;
        if (status != 200) {
          RTCLogInfo("lastmile response status:%d", status);
          self->stopLastmileWithException();
          return;
        }
        Json::Value object = dictionaryWithJSONData(data);
        if (!object.isObject()) {
          RTCLogInfo("lastmile not json object");
          self->stopLastmileWithException();
          return;
        }
        // On a non-const Json::Value, operator[] adds a null member for a missing key, so these
        // references stay valid and absent fields fail the type checks below.
        const Json::Value& info = object["bestMediaServerIpInfo"];
        const Json::Value& port = object["mediaServerPort"];
        const Json::Value& token = object["udpToken"];
        // A reply without a server to probe is a failed lookup, not a probe of nowhere.
        if (!info.isObject() || !info["ip"].isString() || info["ip"].asString().empty() ||
            !port.isIntegral() || !(token.isIntegral() || token.isString())) {
          RTCLogInfo("lastmile reply without server");
          self->stopLastmileWithException();
          return;
        }
        // The token is masked in a copy, because token still refers into object and is read
        // afterwards.
        Json::Value logged = object;
        logged["udpToken"] = "******";
        RTCLogInfo("lastmile object:%s", jsonStr(logged).c_str());
        int64_t udpToken = 0;
        if (token.isIntegral()) {
          // Values above the int64 range keep their bits: 18446744073709551615 becomes -1 here,
          // and startProbeTest's cast to uint64_t restores it.
          udpToken = token.isInt64() ? token.asInt64() : static_cast<int64_t>(token.asUInt64());
        } else {
          // Text that does not begin with a number yields 0.
          udpToken = std::strtoll(token.asCString(), nullptr, 10);
        }
        if (completion) completion(info["ip"].asString(), port.asInt(), udpToken);
      });
}

void MirelRtcLastmile::executeDelegateBlock(
    std::function<void(std::shared_ptr<MirelRtcLastmileDelegate>)> block) {
  if (!block) return;
  // The delegate is chosen when the block is posted but locked when it runs, so a later
  // setRtcLastmileDelegate does not redirect a queued result, and a delegate gone meanwhile
  // arrives as null.
  std::weak_ptr<MirelRtcLastmileDelegate> delegate = rtcLastmileDelegate_;
  platform::dispatch::DispatchQueue::Main()->Async(
      [delegate, block = std::move(block)] { block(delegate.lock()); });
}
