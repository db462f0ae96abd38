#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The process-wide field-trial store: named entries of one text "Name1/Value1/Name2/Value2/"
// that engine components look up by name. The text can be replaced at any time (each login
// installs its own) while engine threads read it; lookups see either the old or the new text.
namespace webrtc {
namespace field_trial {

// The value of the named trial, or "" when it is not set.
std::string FindFullName(std::string_view name);

// A boolean trial is on when its value begins with "Enabled", off when it begins with "Disabled".
bool IsEnabled(std::string_view name);
bool IsDisabled(std::string_view name);

// Parses "Key/Value/" pairs: every entry ends with "/", keys are not empty, a key given twice
// keeps its first value. nullopt for a text that does not have that shape.
std::optional<std::map<std::string, std::string>> ParseFieldTrialsString(std::string_view text);

// Installs the text, replacing the previous one. A malformed text installs nothing and returns
// false; the previous trials stay.
bool InitFieldTrialsFromString(std::string_view text);

// The installed text ("" before the first install).
std::string GetFieldTrialString();

}  // namespace field_trial
}  // namespace webrtc
