#pragma once

#include <functional>
#include <string>

namespace platform::foundation {

// The platform console (standard error by default): diagnostics that are not SDK log lines.
// One call is one line. Safe from any thread.
void ConsoleWrite(const std::string& line);
void ConsoleWritef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where console lines go instead (tests, embedding applications); empty restores standard error.
using ConsoleSink = std::function<void(const std::string& line)>;
void SetConsoleSink(ConsoleSink sink);

}  // namespace platform::foundation
