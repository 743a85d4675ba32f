#pragma once
// The framework's way into the event logger: the adapter over KLogger, the two holders
// through which traced code posts events and registers names, and the scope object.
#include <atomic>
#include <cstdint>
#include <ostream>

#include "BasicLib/MDiagnosticsLocation.h"

class KLogger;

class MFlowLoggerImplementation {
 public:
  virtual ~MFlowLoggerImplementation() = default;
  // kindIndex is one of the adapter's small indices (MKLoggerAdapter::KindOfIndex).
  virtual void Log(int32_t kindIndex, int32_t a, int32_t b, int32_t c, int32_t d, const void* object) = 0;
  virtual void Dump(std::ostream& out) = 0;
  virtual bool DumpToFile() = 0;
  // Another module's flow logger, or null to stand alone again.
  virtual void AttachTo(MFlowLoggerImplementation* other) = 0;
};

// Wide names are narrowed by keeping the low 8 bits of each UTF-16 unit.
class MDiagnosticsRegistryImplementation {
 public:
  virtual ~MDiagnosticsRegistryImplementation() = default;
  virtual void RegisterModuleName(uint32_t id, const char* name) = 0;
  // The class text is not used: function identifiers are unique on their own.
  virtual void RegisterFunctionName(const char* classText, uint32_t functionId, const char* functionName) = 0;
  virtual void RegisterObjectName(const void* object, const char16_t* name) = 0;
  virtual void RegisterObjectName(const void* object, const char* name) = 0;
  virtual void RegisterThreadName(const char16_t* name) = 0;  // the calling thread
  virtual void RegisterThreadName(const char* name) = 0;
  virtual void RegisterStateName(uint32_t classId, int32_t stateIndex, const char16_t* name) = 0;
  virtual void RegisterStateName(uint32_t classId, int32_t stateIndex, const char* name) = 0;
  virtual void RegisterName(uint32_t id, const char16_t* name) = 0;
  virtual void RegisterName(uint32_t id, const char* name) = 0;
  // Message names share the state table, keyed by the identifier itself.
  virtual void RegisterMessageName(uint32_t id, const char16_t* name) = 0;
  virtual void RegisterMessageName(uint32_t id, const char* name) = 0;
};

// Maps the framework's kind indices onto KLogger kinds and sends everything to the
// attached logger when there is one, else to its own.
class MKLoggerAdapter final : public MFlowLoggerImplementation, public MDiagnosticsRegistryImplementation {
 public:
  // The small kind indices that framework code posts; Log maps each onto its KLogger kind.
  enum KindIndex : int32_t {
    kUnusedIndex = 0,  // kind 0; nothing here posts it
    kRootErrorIndex = 1,
    kCascadeErrorIndex = 2,
    kDismissedErrorIndex = 3,
    kConstructionIndex = 4,
    kDestructionIndex = 5,
    kStateChangeIndex = 6,
    kScopePushIndex = 7,
    kScopePopIndex = 8,
    kTimingPointIndex = 9,
    kReturnErrorIndex = 10,
    kWarningIndex = 11,
    kMessageSendIndex = 12,
    kMessageReceiveIndex = 13,
  };
  static constexpr int32_t kKindIndexCount = kMessageReceiveIndex + 1;

  // The process-wide adapter over KLogger::Instance(); null only when it cannot be allocated.
  static MKLoggerAdapter* Instance();

  // An adapter over `ownLogger` (another module's adapter, or a test's). When `ownsLogger`
  // is set the adapter destroys that logger once it links to another adapter, or when it
  // is destroyed itself.
  MKLoggerAdapter(KLogger* ownLogger, bool ownsLogger);
  ~MKLoggerAdapter() override;
  MKLoggerAdapter(const MKLoggerAdapter&) = delete;
  MKLoggerAdapter& operator=(const MKLoggerAdapter&) = delete;

  // The KLogger kind of a kind index, or 0 with false for an index outside 0..13.
  static bool KindOfIndex(int32_t kindIndex, int32_t& kind);

  // An index outside 0..13 is dropped.
  void Log(int32_t kindIndex, int32_t a, int32_t b, int32_t c, int32_t d, const void* object) override;
  void Dump(std::ostream& out) override;
  bool DumpToFile() override;
  // Linking is done while the modules load, before they post from several threads.
  void AttachTo(MFlowLoggerImplementation* other) override;

  void RegisterModuleName(uint32_t id, const char* name) override;
  void RegisterFunctionName(const char* classText, uint32_t functionId, const char* functionName) override;
  void RegisterObjectName(const void* object, const char16_t* name) override;
  void RegisterObjectName(const void* object, const char* name) override;
  void RegisterThreadName(const char16_t* name) override;
  void RegisterThreadName(const char* name) override;
  void RegisterStateName(uint32_t classId, int32_t stateIndex, const char16_t* name) override;
  void RegisterStateName(uint32_t classId, int32_t stateIndex, const char* name) override;
  void RegisterName(uint32_t id, const char16_t* name) override;
  void RegisterName(uint32_t id, const char* name) override;
  void RegisterMessageName(uint32_t id, const char16_t* name) override;
  void RegisterMessageName(uint32_t id, const char* name) override;

  KLogger* OwnLogger() const { return m_own; }
  KLogger* AttachedLogger() const { return m_attached.load(std::memory_order_acquire); }
  // The logger that events and names go to.
  KLogger* CurrentLogger() const {
    KLogger* attached = m_attached.load(std::memory_order_acquire);
    return attached != nullptr ? attached : m_own;
  }

 private:
  KLogger* m_own;
  bool m_ownsLogger;
  std::atomic<KLogger*> m_attached{nullptr};
};

// Holder of the adapter's flow-logger side; see GetDiagnosticsLogger.
class MDiagnosticsLogger {
 public:
  explicit MDiagnosticsLogger(MFlowLoggerImplementation* logger) : m_logger(logger) {}
  void Log(int32_t kindIndex, int32_t a, int32_t b, int32_t c, int32_t d, const void* object) noexcept;
  void Dump(std::ostream& out);
  bool DumpToFile();
  MFlowLoggerImplementation* GetImplementation() const { return m_logger; }

 private:
  MFlowLoggerImplementation* m_logger;
};

// The process-wide holder, created on first use and never freed; null (and nothing
// posted) only when it cannot be allocated.
MDiagnosticsLogger* GetDiagnosticsLogger();

// Holder of the adapter's registry side.
class MDiagnosticsRegistry {
 public:
  // Created on first use and never freed; null only when it cannot be allocated.
  static MDiagnosticsRegistry* GetInstance();

  explicit MDiagnosticsRegistry(MDiagnosticsRegistryImplementation* registry) : m_registry(registry) {}
  void RegisterModuleName(uint32_t id, const char* name);
  void RegisterFunctionName(const char* classText, uint32_t functionId, const char* functionName);
  void RegisterObjectName(const void* object, const char16_t* name);
  void RegisterThreadName(const char16_t* name);
  void RegisterStateName(uint32_t classId, int32_t stateIndex, const char16_t* name);
  void RegisterName(uint32_t id, const char16_t* name);
  MDiagnosticsRegistryImplementation* GetImplementation() const { return m_registry; }

 private:
  MDiagnosticsRegistryImplementation* m_registry;
};

// Marks the extent of a traced call: "Scope_push" when built, "Scope_pop" when left,
// both with the caller's two values and the location's class, function and object.
class MDiagnosticsScope {
 public:
  MDiagnosticsScope(const MDiagnosticsLocation& location, int32_t a = 0, int32_t b = 0) noexcept;
  ~MDiagnosticsScope();
  MDiagnosticsScope(const MDiagnosticsScope&) = delete;
  MDiagnosticsScope& operator=(const MDiagnosticsScope&) = delete;

 private:
  void Post(int32_t kindIndex) const noexcept;

  int32_t m_a;
  int32_t m_b;
  bool m_active;
  const char* m_className;
  const char* m_functionName;
  const void* m_object;
};

// The opening of a traced member function: makes `object` the location's object, then
// marks the call's extent as MDiagnosticsScope does.
class MDiagnosticsObjectScope : public MDiagnosticsScope {
 public:
  MDiagnosticsObjectScope(MDiagnosticsLocation& location, const void* object, int32_t a = 0, int32_t b = 0) noexcept
      : MDiagnosticsScope(WithObject(location, object), a, b) {}

 private:
  static const MDiagnosticsLocation& WithObject(MDiagnosticsLocation& location, const void* object) noexcept {
    location.SetObject(object);
    return location;
  }
};

// Start-up object that makes sure the adapter exists before traced code runs; it
// registers its own address under "MKLoggerAdapter initialiser".
struct MKLoggerAdapterInitialiser {
  MKLoggerAdapterInitialiser();
};
extern const MKLoggerAdapterInitialiser g_mkloggerAdapterInitialiser;
