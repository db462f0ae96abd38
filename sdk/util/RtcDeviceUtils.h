#pragma once

#include <string>

// Process and device load for the device-information report, the network quality grade and the
// date text. Class operations, callable from any thread.
class RtcDeviceUtils {
 public:
  // CPU use of this process in percent of one core (can exceed 100 on several cores), measured
  // over the time since the previous call when that was 0.1 to 5 s ago, otherwise over a 100 ms
  // window taken now. -1 when the thread list cannot be read.
  static int GetCpuUsagePercentage();
  // Resident memory of this process in percent of the physical memory; 0 when unreadable.
  static int GetMemUsagePercent();
  // Device CPU load since the previous call, busy share times 100 times the processor count
  // (one process-wide previous reading; the first call compares with boot). 0 when no tick passed.
  static int GetSysCpuUsagePercentage();
  // Despite the name: free plus inactive memory of the device in MiB, the value the device report
  // has always carried. 0 when unreadable.
  static int GetSysMemUsagePercentage();
  // Network quality grade 1 (best) to 5, 0 for a negative score.
  static int GetQosFromLossRateRttJitter(int lossRate, int rtt, int jitter);
  // Local date and time as "yyyy/MM/dd HH:mm:ss SS " (centiseconds, trailing blank).
  static std::string GetCurrentDateStr();
};
