/*
 * Keeps the installed trials as an immutable object behind a shared pointer. Installing parses the
 * text, builds a new object and swaps the pointer under an exclusive lock; lookups copy the
 * pointer under a shared lock and then search without it. A reader therefore keeps its set alive
 * even if another is installed meanwhile.
 */
#include "engine/rtc_base/field_trial.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace webrtc {
namespace field_trial {

namespace {

struct Installed {
  std::string text;
  // std::less<> lets find() take a string_view without building a std::string.
  std::map<std::string, std::string, std::less<>> trials;
};

std::shared_mutex& StoreMutex() {
  static std::shared_mutex* mutex = new std::shared_mutex();
  return *mutex;
}

// Never freed: engine threads may look trials up during process exit.
std::shared_ptr<const Installed>& Current() {
  static auto* current = new std::shared_ptr<const Installed>(std::make_shared<Installed>());
  return *current;
}

std::shared_ptr<const Installed> Snapshot() {
  std::shared_lock<std::shared_mutex> lock(StoreMutex());
  return Current();
}

}  // namespace

// For "A/1/B/2/" the first pass finds slashes at 1 and 3, stores A = 1 and goes on at 4. An empty
// value, as in "A//", is accepted, and an empty text gives an empty map.
std::optional<std::map<std::string, std::string>> ParseFieldTrialsString(std::string_view text) {
  std::map<std::string, std::string> trials;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t key_end = text.find('/', pos);
    if (key_end == std::string_view::npos || key_end == pos) return std::nullopt;
    size_t value_end = text.find('/', key_end + 1);
    if (value_end == std::string_view::npos) return std::nullopt;
    // emplace does nothing for a key already present, which is how the first value wins.
    trials.emplace(std::string(text.substr(pos, key_end - pos)),
                   std::string(text.substr(key_end + 1, value_end - key_end - 1)));
    pos = value_end + 1;
  }
  return trials;
}

bool InitFieldTrialsFromString(std::string_view text) {
  auto parsed = ParseFieldTrialsString(text);
  if (!parsed) return false;
  // Built before the lock is taken, so readers wait only for the pointer swap.
  auto next = std::make_shared<Installed>();
  next->text = std::string(text);
  next->trials.insert(parsed->begin(), parsed->end());
  std::unique_lock<std::shared_mutex> lock(StoreMutex());
  Current() = std::move(next);
  return true;
}

std::string FindFullName(std::string_view name) {
  std::shared_ptr<const Installed> installed = Snapshot();
  auto it = installed->trials.find(name);
  return it == installed->trials.end() ? std::string() : it->second;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. An
// unset trial is neither enabled nor disabled.
bool IsEnabled(std::string_view name) { return FindFullName(name).rfind("Enabled", 0) == 0; }

bool IsDisabled(std::string_view name) { return FindFullName(name).rfind("Disabled", 0) == 0; }

std::string GetFieldTrialString() { return Snapshot()->text; }

}  // namespace field_trial
}  // namespace webrtc
