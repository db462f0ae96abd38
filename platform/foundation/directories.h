#pragma once

#include <optional>
#include <string>

namespace platform::foundation {

// Where the process keeps its files, after the XDG base directories, each in a folder of the
// application's own ("mirelrtc"):
//   Documents  $XDG_DATA_HOME  (~/.local/share)   files the user keeps (debug logs, recordings)
//   Caches     $XDG_CACHE_HOME (~/.cache)         files that can be rebuilt (DNS cache)
//   Config     $XDG_CONFIG_HOME (~/.config)       user defaults
//   PhotoAlbum $XDG_PICTURES_DIR (~/Pictures)     videos saved to the user's album
// Each can be overridden (tests, embedding applications). Callable from any thread.
enum class Directory { Documents, Caches, Config, PhotoAlbum };

// The directory's path, created when missing (empty when it cannot be determined).
std::string directoryPath(Directory which);
// An empty path or nullopt removes the override.
void setDirectoryOverride(Directory which, std::optional<std::string> path);

// mkdir -p; true when the directory exists afterwards.
bool createDirectoryAtPath(const std::string& path);

inline std::string documentsDirectory() { return directoryPath(Directory::Documents); }
inline std::string cachesDirectory() { return directoryPath(Directory::Caches); }

// Copies a video file into the photo album; the copy's path, or empty on failure.
std::string saveVideoToPhotoAlbum(const std::string& path);

}  // namespace platform::foundation
