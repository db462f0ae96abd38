#pragma once

#include <functional>
#include <string>

// Console lines of the configuration records ("[Ext] ...", "setMediaInfo, line:..."), written
// beside the SDK log. Safe from any thread.
void RtcStateConsole(const std::string& line);

// printf-style formatting into a std::string.
std::string RtcStateFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where console lines go instead of standard error (tests); empty restores standard error. The
// sink must not write console lines itself.
void RtcStateSetConsoleSink(std::function<void(const std::string& line)> sink);
