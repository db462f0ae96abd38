/*
 * Turns a type name into a plug-in object in two stages: a process-wide registry holds a
 * conformance test and a factory for a name, and the factory class looks up both, builds the
 * object and tests it. Long-lived objects go into a per-factory cache that later lookups read. The
 * registry maps are guarded by a mutex, while the cache has no lock and relies on its callers
 * staying on one thread.
 */
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"

#include "platform/foundation/console.h"

RTCExtensionRegistry& RTCExtensionRegistry::shared() {
  // Allocated once and never deleted, so code that runs during static destruction can still reach
  // the registry.
  static RTCExtensionRegistry* registry = new RTCExtensionRegistry();
  return *registry;
}

void RTCExtensionRegistry::registerProtocol(const std::string& name, Conformance conformance) {
  std::lock_guard<std::mutex> lock(mutex_);
  protocols_[name] = std::move(conformance);
}

void RTCExtensionRegistry::registerClass(const std::string& name, Factory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  classes_[name] = std::move(factory);
}

void RTCExtensionRegistry::unregisterProtocol(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  protocols_.erase(name);
}

void RTCExtensionRegistry::unregisterClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  classes_.erase(name);
}

RTCExtensionRegistry::Conformance RTCExtensionRegistry::protocolNamed(
    const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = protocols_.find(name);
  // The function is returned as a copy, so the caller runs it after the lock is released; a
  // callback that uses the registry itself then cannot deadlock on the mutex.
  return it == protocols_.end() ? Conformance() : it->second;
}

RTCExtensionRegistry::Factory RTCExtensionRegistry::classNamed(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = classes_.find(name);
  return it == classes_.end() ? Factory() : it->second;
}

bool RTCExtensionFactory::buildInstanceForExtType(const std::string& type) {
  if (type.empty()) return false;
  // A cached name succeeds without consulting the registry, so registering a new class under it
  // has no effect here until the cached instance is destroyed.
  if (extDict_.count(type)) return true;
  std::shared_ptr<RTCExtensionObject> instance = createInstanceForExtType(type);
  if (!instance) return false;
  extDict_[type] = std::move(instance);
  platform::foundation::ConsoleWrite("[Ext] extension built: " + type);
  return true;
}

std::shared_ptr<RTCExtensionObject> RTCExtensionFactory::createInstanceForExtType(
    const std::string& type) {
  if (type.empty()) return nullptr;
  RTCExtensionRegistry& registry = RTCExtensionRegistry::shared();
  RTCExtensionRegistry::Conformance conforms = registry.protocolNamed(type);
  if (!conforms) {
    platform::foundation::ConsoleWrite("[Ext] protocol not found: " + type);
    return nullptr;
  }
  RTCExtensionRegistry::Factory factory = registry.classNamed(type);
  std::shared_ptr<RTCExtensionObject> instance;
  if (factory) {
    // A plug-in's constructor is outside code; its failure only leaves the feature off.
    try {
      instance = factory();
    } catch (...) {
      instance = nullptr;
    }
  }
  // The null test must come first because the conformance test dereferences the object. A missing
  // class, a factory that threw or returned null, and an object of the wrong type all end here
  // with the same log text.
  if (!instance || !conforms(*instance)) {
    platform::foundation::ConsoleWrite("[Ext] class not found: " + type);
    return nullptr;
  }
  return instance;
}

std::shared_ptr<RTCExtensionObject> RTCExtensionFactory::getInstanceForExtType(
    const std::string& type) const {
  if (type.empty()) return nullptr;
  auto it = extDict_.find(type);
  return it == extDict_.end() ? nullptr : it->second;
}

void RTCExtensionFactory::destroyInstanceForExtType(const std::string& type) {
  if (type.empty()) return;
  // Drops only the cache's reference; an instance still held elsewhere lives on.
  extDict_.erase(type);
}

void RTCExtensionFactory::destroyAllInstances() { extDict_.clear(); }
