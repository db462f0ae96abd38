#pragma once

#include <map>
#include <string>

// The field-trial dictionary of one login: trial name to value.
using MCloudRTCFieldTrialDictionary = std::map<std::string, std::string>;

// Joins every entry as "name/value/" (in the dictionary's order) and installs the text for the
// whole process, replacing the trials of the previous call. nullptr logs "No fieldTrials
// provided."; a name or value that is not UTF-8 logs "Failed to convert field trial string." and
// installs nothing. An entry whose name is empty or whose name or value holds "/" would shift every
// entry after it, so it is left out with a log line.
void RTCInitFieldTrialDictionary(const MCloudRTCFieldTrialDictionary* fieldTrials);
inline void RTCInitFieldTrialDictionary(const MCloudRTCFieldTrialDictionary& fieldTrials) {
  RTCInitFieldTrialDictionary(&fieldTrials);
}
