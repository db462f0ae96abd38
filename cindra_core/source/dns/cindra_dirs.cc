/*
 * Supplies the caches and documents directories, preferring a path set by the program over the
 * platform's own. The getters and setters share two strings under one mutex.
 */
#include "cindra_core/source/dns/cindra_dirs.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/directories.h"

namespace {

std::mutex g_mutex;
// Empty means not set, so setting "" brings back the platform directory. Paths are stored as given
// and expanded on each read.
std::string g_caches, g_documents;

std::string Home() {
  const char* h = std::getenv("HOME");
  return h ? h : "";
}

std::string Expand(const std::string& path) {
  // Only a leading "~" alone or before "/" is replaced: with HOME=/home/u, "~/c" becomes
  // "/home/u/c", while "~bob/c" stays as it is. Without HOME, "~/c" becomes "/c".
  if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) return Home() + path.substr(1);
  return path;
}

}  // namespace

std::string cindra_caches_directory() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_caches.empty()) return Expand(g_caches);
  return platform::foundation::cachesDirectory();
}

std::string cindra_documents_directory() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_documents.empty()) return Expand(g_documents);
  return platform::foundation::documentsDirectory();
}

void cindra_set_caches_directory(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_caches = path;
}

void cindra_set_documents_directory(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_documents = path;
}

std::string cindra_join_path(const std::string& dir, const std::string& name) {
  // An empty dir yields the bare name, not "/name", which would turn a relative path into an
  // absolute one. An existing trailing slash or backslash is not doubled.
  if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "/" + name;
}
