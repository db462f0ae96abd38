/*
 * Exercises the JSON-backed defaults store and the lookup of standard directories inside throwaway
 * temporary directories. Persistence is shown by opening a second store on the same path, so the
 * values must have come from the file. The directory test changes process-wide state, an override
 * and an environment variable, and puts both back before it ends.
 */
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/directories.h"

namespace platform::foundation {
namespace {

// Owns a unique directory for one test and deletes the whole tree on destruction, so it must be
// declared before the stores that write into it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/mrtc-foundation-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(UserDefaults, PersistsAcrossInstancesAndRemovesWithNull) {
  TempDir dir;
  // The nested directory does not exist yet, so the store has to create it when saving.
  std::string file = dir.path() + "/nested/user_defaults.json";
  {
    UserDefaults defaults(file);
    defaults.setObject("1234", "rtc_mirel_room_user_id");
    defaults.setObject("room one", "rtc_mirel_room_name");
    defaults.setObject(42, "count");
    defaults.setObject(true, "flag");
  }
  UserDefaults reread(file);
  EXPECT_EQ(reread.stringForKey("rtc_mirel_room_user_id"), "1234");
  EXPECT_EQ(reread.stringForKey("rtc_mirel_room_name"), "room one");
  EXPECT_EQ(reread.integerForKey("count"), 42);
  EXPECT_TRUE(reread.boolForKey("flag"));
  EXPECT_EQ(reread.stringForKey("absent"), std::nullopt);
  EXPECT_EQ(reread.integerForKey("absent"), 0);
  reread.setObject(Json::Value(), "count");
  reread.removeObjectForKey("flag");
  // reread is still alive here, so its changes must reach the file when they are made and not in
  // its destructor.
  UserDefaults third(file);
  EXPECT_TRUE(third.objectForKey("count").isNull());
  EXPECT_FALSE(third.boolForKey("flag"));
  EXPECT_EQ(third.stringForKey("rtc_mirel_room_name"), "room one");
}

TEST(UserDefaults, CorruptFileStartsEmpty) {
  for (const std::string& content :
       {std::string("{ not json"), "{\"x\":" + std::string(5000, '[')}) {
    TempDir dir;
    std::string file = dir.path() + "/user_defaults.json";
    std::ofstream(file) << content;
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.objectForKey("x").isNull());
    defaults.setObject("v", "x");
    EXPECT_EQ(UserDefaults(file).stringForKey("x"), "v");
  }
}

TEST(UserDefaults, IntegersFromAnyNumberNeverThrow) {
  TempDir dir;
  UserDefaults defaults(dir.path() + "/d.json");
  defaults.setObject(1e30, "huge");
  defaults.setObject(-1e30, "tiny");
  defaults.setObject(2.9, "real");
  defaults.setObject("17", "text");
  // Out-of-range numbers saturate: 1e30 is far above the int64 maximum of about 9.2e18. Fractions
  // are cut towards zero, so 2.9 gives 2, and numeric text is parsed.
  EXPECT_EQ(defaults.integerForKey("huge"), INT64_MAX);
  EXPECT_EQ(defaults.integerForKey("tiny"), INT64_MIN);
  EXPECT_EQ(defaults.integerForKey("real"), 2);
  EXPECT_EQ(defaults.integerForKey("text"), 17);
}

TEST(FoundationDirectories, OverridesAndXdgVariables) {
  TempDir dir;
  setDirectoryOverride(Directory::Documents, dir.path() + "/docs");
  EXPECT_EQ(documentsDirectory(), dir.path() + "/docs");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/docs"));
  setDirectoryOverride(Directory::Documents, std::nullopt);

  const char* saved = getenv("XDG_CACHE_HOME");
  // Copied because the setenv calls below may invalidate the pointer from getenv; afterwards saved
  // only tells whether the variable was set.
  std::string saved_value = saved ? saved : "";
  setenv("XDG_CACHE_HOME", (dir.path() + "/cache").c_str(), 1);
  EXPECT_EQ(cachesDirectory(), dir.path() + "/cache/mirelrtc");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/cache/mirelrtc"));
  setenv("XDG_CACHE_HOME", "relative/ignored", 1);  // not absolute: the default applies
  EXPECT_NE(cachesDirectory().find("/.cache/mirelrtc"), std::string::npos);
  if (saved) {
    setenv("XDG_CACHE_HOME", saved_value.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace platform::foundation
