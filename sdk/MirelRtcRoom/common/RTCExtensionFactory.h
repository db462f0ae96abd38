#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Root of every plug-in object. A plug-in protocol derives virtually from it; a plug-in class
// derives from its protocol.
class RTCExtensionObject {
 public:
  virtual ~RTCExtensionObject() = default;
};

// Process-wide registry of plug-ins by type name: protocols (a conformance test, which is a
// dynamic_cast) and classes (a factory). Safe from any thread.
class RTCExtensionRegistry {
 public:
  using Conformance = std::function<bool(const RTCExtensionObject&)>;
  using Factory = std::function<std::shared_ptr<RTCExtensionObject>()>;

  static RTCExtensionRegistry& shared();

  template <typename Protocol>
  void registerProtocol(const std::string& name) {
    registerProtocol(name, [](const RTCExtensionObject& object) {
      return dynamic_cast<const Protocol*>(&object) != nullptr;
    });
  }
  void registerProtocol(const std::string& name, Conformance conformance);

  template <typename Class>
  void registerClass(const std::string& name) {
    registerClass(name, [] {
      return std::static_pointer_cast<RTCExtensionObject>(std::make_shared<Class>());
    });
  }
  void registerClass(const std::string& name, Factory factory);

  void unregisterProtocol(const std::string& name);
  void unregisterClass(const std::string& name);

  // Empty when nothing is registered under the name.
  Conformance protocolNamed(const std::string& name) const;
  Factory classNamed(const std::string& name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Conformance> protocols_;
  std::map<std::string, Factory> classes_;
};

// Type names of the plug-ins the SDK asks for (each names both a class and a protocol).
inline constexpr const char* kRtcExtBeautyManager = "MirelRtcBeautyManager";
inline constexpr const char* kRtcExtVideoProcessManager = "MirelRtcVideoProcessManager";
inline constexpr const char* kRtcExtAudioProcessManager = "MirelRtcAudioProcessManager";
inline constexpr const char* kRtcExtVideoSRManager = "MirelRtcVideoSRManager";
inline constexpr const char* kRtcExtScreenAppCapturer = "RTCScreenAppCapturer";
inline constexpr const char* kRtcExtScreenSystemHostCapturer = "RTCScreenSystemHostCapturer";

// Creates plug-ins by type name and caches the long-lived ones. Owned by the facade and shared
// with its capture controllers and recorder; used on the main thread.
class RTCExtensionFactory {
 public:
  // Creates and caches an instance unless one is cached; false for an empty name or when the
  // plug-in is missing (the feature then stays off).
  bool buildInstanceForExtType(const std::string& type);
  // A new instance, not cached; nullptr for an empty name, a missing protocol or class, or an
  // instance that does not conform to the protocol.
  static std::shared_ptr<RTCExtensionObject> createInstanceForExtType(const std::string& type);
  std::shared_ptr<RTCExtensionObject> getInstanceForExtType(const std::string& type) const;

  template <typename Protocol>
  std::shared_ptr<Protocol> getInstance(const std::string& type) const {
    return std::dynamic_pointer_cast<Protocol>(getInstanceForExtType(type));
  }

  void destroyInstanceForExtType(const std::string& type);
  void destroyAllInstances();

  const std::map<std::string, std::shared_ptr<RTCExtensionObject>>& extDict() const {
    return extDict_;
  }

 private:
  std::map<std::string, std::shared_ptr<RTCExtensionObject>> extDict_;
};
