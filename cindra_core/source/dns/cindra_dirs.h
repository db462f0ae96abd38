#pragma once

#include <string>

// The user's Caches and Documents directories: the platform's, unless set here (tests, embedding
// applications). "~" is expanded in a path set here.
std::string cindra_caches_directory();
std::string cindra_documents_directory();
void cindra_set_caches_directory(const std::string& path);
void cindra_set_documents_directory(const std::string& path);
// dir + "/" + name, without doubling a trailing slash or backslash.
std::string cindra_join_path(const std::string& dir, const std::string& name);
