#pragma once

// The demo's log lines (standard error, with a time stamp).
void DemoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
