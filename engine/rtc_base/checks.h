#pragma once

// Invariant checks. RTC_CHECK is always on; RTC_DCHECK only in debug builds.
namespace rtc {
[[noreturn]] void FatalCheck(const char* file, int line, const char* expr);
}  // namespace rtc

#define RTC_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::rtc::FatalCheck(__FILE__, __LINE__, #cond))

#ifdef NDEBUG
#define RTC_DCHECK(cond) static_cast<void>(0)
#else
#define RTC_DCHECK(cond) RTC_CHECK(cond)
#endif
