/*
 * Measures how one stream plays and passes the figures to a reporter it holds weakly. The pause
 * calls open and close stalls, while a repeating timer closes each interval: it reports a first
 * frame, cuts open stalls at the present moment, sends the interval report and then empties the
 * stall lists. Connection statistics are fetched last and return later on the main queue, so a
 * delay they yield is seen by a later report.
 */
#include "sdk/MirelRtcRoom/common/SLIStreamInfo.h"

#include <chrono>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/console.h"
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"

// The clock is fixed here, and entering counts as begun at construction. tsLastSend starts at the
// same moment, so the first stall cannot reach back before it.
SLIStreamInfo::SLIStreamInfo() : clock_(platform::dispatch::CurrentClock()) {
  tsEnterBegin = tsLastSend = nowMs();
}

SLIStreamInfo::~SLIStreamInfo() {
  if (statsTimer) statsTimer->invalidate();
}

std::shared_ptr<SLIStreamInfo> SLIStreamInfo::initWithReporter(
    std::weak_ptr<SLIStreamInfoReporter> r) {
  std::shared_ptr<SLIStreamInfo> info(new SLIStreamInfo());
  info->reporter = std::move(r);
  return info;
}

uint64_t SLIStreamInfo::nowMs() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now()).count());
}

void SLIStreamInfo::initStatsTimer() {
  if (statsTimer) statsTimer->invalidate();
  // Weak: a tracker dropped without releaseInfo stops ticking instead of living on in its timer.
  std::weak_ptr<SLIStreamInfo> weak = weak_from_this();
  statsTimer = RTCTimerProxy::initWithInterval(kIntervalSeconds, true, [weak] {
    if (auto self = weak.lock()) self->onStatsTimer();
  });
}

// Dropping the fetcher and the builder stops further statistics work; a fetch already under way
// finds no builder in onStats and is ignored.
void SLIStreamInfo::releaseInfo() {
  if (statsTimer) statsTimer->invalidate();
  statsTimer.reset();
  peerConnection = nullptr;
  statsBuilder.reset();
}

// A non-zero tsFirstFrameRec also tells the next timer tick to send a first-frame report.
int64_t SLIStreamInfo::recordFirstFrameReceived() {
  tsFirstFrameRec = nowMs();
  return static_cast<int64_t>(tsFirstFrameRec - tsEnterBegin);
}

// With a 600 ms minimum and now at 10000, the stall starts at 9400, or at 9700 if the last report
// was made then. A second start while one is open leaves the first untouched.
void SLIStreamInfo::openStall(uint64_t& start, uint64_t minimum, const char* errorLine) {
  if (start != 0) {
    platform::foundation::ConsoleWrite(errorLine);
    return;
  }
  // The renderer notices a pause only `minimum` ms after the last frame; a stall never reaches
  // back into an interval that was already reported.
  uint64_t now = nowMs();
  // The times are unsigned, so subtracting past 0 would wrap to a huge value.
  uint64_t begin = now > minimum ? now - minimum : 0;
  start = std::max(begin, tsLastSend);
  if (start == 0) start = 1;  // 0 means "none open"
}

// A stall from 9400 that stops at 10100 lasts 700 ms and is recorded for video; one of exactly 600
// ms is returned but not recorded. After an interval close, only the time since that close is
// counted.
uint64_t SLIStreamInfo::closeStall(uint64_t& start, uint64_t minimum,
                                   std::optional<std::vector<int64_t>>& list, uint64_t& total,
                                   const char* errorLine) {
  if (start == 0) {
    platform::foundation::ConsoleWrite(errorLine);
    return 0;
  }
  uint64_t now = nowMs();
  uint64_t d = now > start ? now - start : 0;
  if (d > minimum) {
    if (!list) list.emplace();
    list->push_back(static_cast<int64_t>(d));
    total += d;
  }
  start = 0;
  return d;
}

void SLIStreamInfo::recordVideoPauseStart() {
  openStall(tsVidoePlayPauseStart, kVideoPauseMs, "video playout pause start error");
}
void SLIStreamInfo::recordAudioPauseStart() {
  openStall(tsAudioPlayPauseStart, kAudioPauseMs, "audio playout pause start error");
}
uint64_t SLIStreamInfo::recordVideoPauseStop() {
  return closeStall(tsVidoePlayPauseStart, kVideoPauseMs, vStuck, vStuckTotalMs,
                    "video playout pause stop error");
}
uint64_t SLIStreamInfo::recordAudioPauseStop() {
  return closeStall(tsAudioPlayPauseStart, kAudioPauseMs, aStuck, aStuckTotalMs,
                    "audio playout pause stop error");
}

// A stall open since 1000 and closed at 6000 adds 5000 ms to the list and total and raises one
// error event, then continues from 6000.
void SLIStreamInfo::closeIntervalOf(uint64_t& start, uint64_t minimum,
                                    std::optional<std::vector<int64_t>>& list, uint64_t& total,
                                    const char* errorLine, int64_t code, const char* message) {
  if (start == 0) return;
  uint64_t now = nowMs();
  uint64_t d = now > start ? now - start : 0;
  if (d <= minimum) {
    platform::foundation::ConsoleWrite(errorLine);
  } else {
    if (!list) list.emplace();
    list->push_back(static_cast<int64_t>(d));
    total += d;
    if (auto r = reporter.lock()) r->sliStreamInfo(*this, code, message, static_cast<int64_t>(d));
  }
  // The stall stays open; the next interval counts only what comes after this close.
  start = now;
}

void SLIStreamInfo::onStatsTimer() {
  if (isPublish) return;
  auto self = shared_from_this();  // the reporter may drop us meanwhile
  if (tsFirstFrameRec != 0) {
    if (auto r = reporter.lock()) r->sliStreamInfo(*this, std::nullopt);
    // Cleared so that one first frame is reported once.
    tsFirstFrameRec = 0;
  }
  closeIntervalOf(tsAudioPlayPauseStart, kAudioPauseMs, aStuck, aStuckTotalMs,
                  "audio playout pause error", 7001, "AUDIO_STUCK");
  closeIntervalOf(tsVidoePlayPauseStart, kVideoPauseMs, vStuck, vStuckTotalMs,
                  "video playout pause report error", 7002, "VIDEO_STUCK");
  // Moves the floor used by openStall, so that later stalls do not count time from this interval.
  tsLastSend = nowMs();
  if (auto r = reporter.lock()) r->sliStreamInfo(*this, std::nullopt);
  // Cleared only after the report, since the reporter reads these lists from the tracker. The
  // totals keep growing.
  if (aStuck) aStuck->clear();
  if (vStuck) vStuck->clear();
  if (peerConnection && !multistream) {
    std::weak_ptr<SLIStreamInfo> weak = weak_from_this();
    peerConnection(1, [weak](std::vector<MCloudRTCLegacyStatsReport> reports) {
      // The handler may run on any thread, while the tracker's fields belong to the main one.
      platform::dispatch::DispatchQueue::Main()->Async([weak, reports = std::move(reports)] {
        if (auto info = weak.lock()) info->onStats(reports);
      });
    });
  }
}

void SLIStreamInfo::onStats(const std::vector<MCloudRTCLegacyStatsReport>& reports) {
  if (!statsBuilder) return;
  for (const auto& report : reports) statsBuilder->parseStatsReport(report, false);
  statsBuilder->statsString();
  const auto& videos = statsBuilder->statsInfo().statsRecvVideoDic;
  if (!videos.empty())
    e2eDelay = RTCStatsInt64Value(videos.begin()->second->pVideoRecvEndToEndDelay);
}
