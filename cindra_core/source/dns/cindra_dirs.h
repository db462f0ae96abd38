#pragma once

#include <string>

// The user's Caches and Documents directories. Unset, they follow XDG ($XDG_CACHE_HOME or
// ~/.cache; ~/Documents); the embedding platform layer (or a test) sets them. "~" is expanded.
std::string cindra_caches_directory();
std::string cindra_documents_directory();
void cindra_set_caches_directory(const std::string& path);
void cindra_set_documents_directory(const std::string& path);
// dir + "/" + name, without doubling a trailing slash or backslash.
std::string cindra_join_path(const std::string& dir, const std::string& name);
