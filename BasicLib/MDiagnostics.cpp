/*
 * Carries trace events and names from traced code to the in-memory event log. A location or scope
 * turns its class and function texts into identifiers and posts them with a kind index through the
 * logger holder; the adapter behind it translates the index into a KLogger kind and writes to its
 * current logger. Names travel a parallel path through the registry holder, so that a dump can
 * turn identifiers back into text. Both holders wrap the same adapter, so events and the names
 * that explain them reach the same logger.
 */
#include "BasicLib/MDiagnostics.h"

#include <new>
#include <string>

#include "BasicLib/KLogger.h"
#include "BasicLib/MClassNameRegistration.h"

namespace {

// Indexed by MKLoggerAdapter::KindIndex.
constexpr KLogger::Kind kKindOfIndex[MKLoggerAdapter::kKindIndexCount] = {
    KLogger::kTimingPoint,  KLogger::kRootError,   KLogger::kCascadeError, KLogger::kDismissedError,
    KLogger::kConstruction, KLogger::kDestruction, KLogger::kStateChange,  KLogger::kScopePush,
    KLogger::kScopePop,     KLogger::kTimingPoint, KLogger::kReturnError,  KLogger::kWarning,
    KLogger::kMessageSend,  KLogger::kMessageReceive,
};

// Names are narrow: each UTF-16 unit keeps its low 8 bits.
std::string Narrow(const char16_t* name) {
  // Units above 0xFF lose their high byte: U+0141 is stored as 0x41, which prints as "A".
  std::string text;
  for (; *name != u'\0'; ++name) text.push_back(static_cast<char>(static_cast<unsigned char>(*name & 0xFF)));
  return text;
}

// The narrow text lives only until registerNarrow returns, so whatever it calls has to keep a
// copy; the logger's name tables hold std::string for that.
template <class Register> void RegisterWide(const char16_t* name, Register registerNarrow) {
  if (name == nullptr) return;
  try {
    const std::string narrow = Narrow(name);
    registerNarrow(narrow.c_str());
  } catch (...) {
    // Registering never reports failure.
  }
}

// Event fields are signed while table keys are unsigned. The cast keeps the bits, so 0xFFFFFFFE is
// logged as -2 and converts back to the same key.
int32_t IdOf(const char* text) { return static_cast<int32_t>(DiagnosticsIdOf(text)); }

}  // namespace

// ---- MKLoggerAdapter ----

MKLoggerAdapter* MKLoggerAdapter::Instance() {
  // Created once, even when several threads arrive together, and never deleted, so destructors of
  // static objects can still post. It is passed false because the process-wide logger is shared
  // and must not be deleted by an adapter. If allocation fails, the null result stays for the life
  // of the process.
  static MKLoggerAdapter* const instance = new (std::nothrow) MKLoggerAdapter(KLogger::Instance(), false);
  return instance;
}

MKLoggerAdapter::MKLoggerAdapter(KLogger* ownLogger, bool ownsLogger) : m_own(ownLogger), m_ownsLogger(ownsLogger) {}

// Only the adapter's own logger can be deleted here; an attached one belongs elsewhere.
MKLoggerAdapter::~MKLoggerAdapter() {
  if (m_ownsLogger) delete m_own;
}

// Callers must test the result, not `kind`: the 0 stored for a bad index is also the value of
// kTimingPoint. Index 4, for example, gives kConstruction, -14.
bool MKLoggerAdapter::KindOfIndex(int32_t kindIndex, int32_t& kind) {
  if (kindIndex < 0 || kindIndex >= kKindIndexCount) {
    kind = 0;
    return false;
  }
  kind = kKindOfIndex[kindIndex];
  return true;
}

void MKLoggerAdapter::Log(int32_t kindIndex, int32_t a, int32_t b, int32_t c, int32_t d, const void* object) {
  int32_t kind;
  if (KindOfIndex(kindIndex, kind)) KLogger::Log(CurrentLogger(), kind, a, b, c, d, object);
}

void MKLoggerAdapter::Dump(std::ostream& out) { KLogger::Dump(CurrentLogger(), out); }

bool MKLoggerAdapter::DumpToFile() { return KLogger::DumpToFile(CurrentLogger()); }

// An adapter as argument links this one to that adapter's logger. Anything else, null included,
// fails the cast and undoes the link.
void MKLoggerAdapter::AttachTo(MFlowLoggerImplementation* other) {
  if (auto* adapter = dynamic_cast<MKLoggerAdapter*>(other)) {
    // An adapter that is itself linked elsewhere hands on its target; linking to oneself
    // (directly or round a loop) would destroy the logger everybody writes to.
    KLogger* target = adapter->m_own != nullptr ? adapter->m_own : adapter->AttachedLogger();
    if (adapter == this || target == nullptr || target == m_own) return;
    // The target is published before m_own is cleared, so the adapter is at no point left with
    // neither logger.
    m_attached.store(target, std::memory_order_release);
    // When this adapter was linked before, m_own is already null and replacing the pointer is all
    // there is to do.
    if (m_own != nullptr) {
      // Each log records the address of the other. Only names are copied across: events already in
      // the own ring stay there, and are lost if that logger is deleted below.
      KLogger::Log(m_own, KLogger::kLogModuleAdded, 0, 0, 0, 0, target);
      KLogger::Log(target, KLogger::kLogModuleAdded, 0, 0, 0, 0, m_own);
      m_own->CopyNamesTo(*target);
      KLogger* own = m_own;
      m_own = nullptr;
      if (m_ownsLogger) delete own;
      m_ownsLogger = false;
    }
    return;
  }

  // Linking gave up the own logger, so unlinking falls back to the process-wide one, which is not
  // owned.
  if (m_own == nullptr) {
    m_own = KLogger::Instance();
    m_ownsLogger = false;
  }
  KLogger* attached = AttachedLogger();
  if (attached != nullptr) {
    KLogger::Log(m_own, KLogger::kLogModuleRemoved, 0, 0, 0, 0, attached);
    // Instance() may have returned null. The link is dropped all the same, but the names then have
    // nowhere to go.
    if (m_own != nullptr) attached->CopyNamesTo(*m_own);
    m_attached.store(nullptr, std::memory_order_release);
  }
}

void MKLoggerAdapter::RegisterModuleName(uint32_t id, const char* name) {
  KLogger::RegisterName(CurrentLogger(), id, name);
}

// The class text is ignored: functions share one table with classes, keyed by identifier alone,
// and the first name given for a key stays.
void MKLoggerAdapter::RegisterFunctionName(const char* /*classText*/, uint32_t functionId, const char* functionName) {
  KLogger::RegisterName(CurrentLogger(), functionId, functionName);
}

void MKLoggerAdapter::RegisterObjectName(const void* object, const char16_t* name) {
  // The lambda passes a const char*, which selects the narrow overload below instead of calling
  // this one again. The other wide overloads work the same way.
  RegisterWide(name, [&](const char* narrow) { RegisterObjectName(object, narrow); });
}

void MKLoggerAdapter::RegisterObjectName(const void* object, const char* name) {
  KLogger::RegisterObjectName(CurrentLogger(), object, name);
}

void MKLoggerAdapter::RegisterThreadName(const char16_t* name) {
  RegisterWide(name, [&](const char* narrow) { RegisterThreadName(narrow); });
}

void MKLoggerAdapter::RegisterThreadName(const char* name) { KLogger::RegisterThreadName(CurrentLogger(), name); }

void MKLoggerAdapter::RegisterStateName(uint32_t classId, int32_t stateIndex, const char16_t* name) {
  RegisterWide(name, [&](const char* narrow) { RegisterStateName(classId, stateIndex, narrow); });
}

void MKLoggerAdapter::RegisterStateName(uint32_t classId, int32_t stateIndex, const char* name) {
  KLogger::RegisterStateName(CurrentLogger(), classId, stateIndex, name);
}

void MKLoggerAdapter::RegisterName(uint32_t id, const char16_t* name) {
  RegisterWide(name, [&](const char* narrow) { RegisterName(id, narrow); });
}

void MKLoggerAdapter::RegisterName(uint32_t id, const char* name) { KLogger::RegisterName(CurrentLogger(), id, name); }

void MKLoggerAdapter::RegisterMessageName(uint32_t id, const char16_t* name) {
  RegisterWide(name, [&](const char* narrow) { RegisterMessageName(id, narrow); });
}

void MKLoggerAdapter::RegisterMessageName(uint32_t id, const char* name) {
  KLogger::RegisterMessageName(CurrentLogger(), id, name);
}

// ---- Holders ----

void MDiagnosticsLogger::Log(int32_t kindIndex, int32_t a, int32_t b, int32_t c, int32_t d, const void* object) noexcept {
  if (m_logger != nullptr) m_logger->Log(kindIndex, a, b, c, d, object);
}

void MDiagnosticsLogger::Dump(std::ostream& out) {
  if (m_logger != nullptr) m_logger->Dump(out);
}

bool MDiagnosticsLogger::DumpToFile() { return m_logger != nullptr && m_logger->DumpToFile(); }

MDiagnosticsLogger* GetDiagnosticsLogger() {
  // The lambda runs once. A null from either allocation is kept, so every caller has to test the
  // holder.
  static MDiagnosticsLogger* const holder = []() -> MDiagnosticsLogger* {
    MKLoggerAdapter* adapter = MKLoggerAdapter::Instance();
    return adapter != nullptr ? new (std::nothrow) MDiagnosticsLogger(adapter) : nullptr;
  }();
  return holder;
}

MDiagnosticsRegistry* MDiagnosticsRegistry::GetInstance() {
  static MDiagnosticsRegistry* const holder = []() -> MDiagnosticsRegistry* {
    MKLoggerAdapter* adapter = MKLoggerAdapter::Instance();
    return adapter != nullptr ? new (std::nothrow) MDiagnosticsRegistry(adapter) : nullptr;
  }();
  return holder;
}

void MDiagnosticsRegistry::RegisterModuleName(uint32_t id, const char* name) {
  if (m_registry != nullptr) m_registry->RegisterModuleName(id, name);
}

void MDiagnosticsRegistry::RegisterFunctionName(const char* classText, uint32_t functionId, const char* functionName) {
  if (m_registry != nullptr) m_registry->RegisterFunctionName(classText, functionId, functionName);
}

void MDiagnosticsRegistry::RegisterObjectName(const void* object, const char16_t* name) {
  if (m_registry != nullptr) m_registry->RegisterObjectName(object, name);
}

void MDiagnosticsRegistry::RegisterThreadName(const char16_t* name) {
  if (m_registry != nullptr) m_registry->RegisterThreadName(name);
}

void MDiagnosticsRegistry::RegisterStateName(uint32_t classId, int32_t stateIndex, const char16_t* name) {
  if (m_registry != nullptr) m_registry->RegisterStateName(classId, stateIndex, name);
}

void MDiagnosticsRegistry::RegisterName(uint32_t id, const char16_t* name) {
  if (m_registry != nullptr) m_registry->RegisterName(id, name);
}

// ---- MDiagnosticsScope ----

MDiagnosticsScope::MDiagnosticsScope(const MDiagnosticsLocation& location, int32_t a, int32_t b) noexcept
    : m_a(a),
      m_b(b),
      m_active(true),
      m_className(location.GetClassName()),
      m_functionName(location.GetFunctionName()),
      m_object(location.GetObject()) {
  // Push and pop are posted from the same stored values, so the two events of a scope carry equal
  // identifiers and can be paired in a dump.
  Post(MKLoggerAdapter::kScopePushIndex);
}

MDiagnosticsScope::~MDiagnosticsScope() {
  if (m_active) Post(MKLoggerAdapter::kScopePopIndex);
}

void MDiagnosticsScope::Post(int32_t kindIndex) const noexcept {
  if (MDiagnosticsLogger* logger = GetDiagnosticsLogger()) {
    logger->Log(kindIndex, m_a, m_b, IdOf(m_className), IdOf(m_functionName), m_object);
  }
}

// ---- MDiagnosticsLocation: trace events ----

MDiagnosticsLocation::MDiagnosticsLocation(const char* className, const char* functionName)
    : m_className(className), m_functionName(functionName) {
  // Runs for each location constructed; repeats are harmless because the table keeps the first
  // name. The class name is not registered here but at start-up, through RegisterClassName.
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterFunctionName(className, DiagnosticsIdOf(functionName), functionName);
  }
}

void MDiagnosticsLocation::Post(int32_t kindIndex, int32_t a, int32_t b) const noexcept {
  if (MDiagnosticsLogger* logger = GetDiagnosticsLogger()) {
    logger->Log(kindIndex, a, b, IdOf(m_className), IdOf(m_functionName), GetObject());
  }
}

// Construction and destruction events carry 0 in `a` and the source line in `b`, unlike the events
// below, whose two values come from the caller.
void MDiagnosticsLocation::LogConstruction() const { Post(MKLoggerAdapter::kConstructionIndex, 0, GetLine()); }

void MDiagnosticsLocation::LogDestruction() const { Post(MKLoggerAdapter::kDestructionIndex, 0, GetLine()); }

void MDiagnosticsLocation::LogStateChange(int32_t value1, int32_t value2) const {
  Post(MKLoggerAdapter::kStateChangeIndex, value1, value2);
}

void MDiagnosticsLocation::LogTimingPoint(int32_t value1, int32_t value2) const {
  Post(MKLoggerAdapter::kTimingPointIndex, value1, value2);
}

void MDiagnosticsLocation::RegisterCodeWord(const char16_t* codeWord) noexcept {
  if (codeWord == nullptr) return;
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    // The identifier comes from the wide text, while the name stored for it is narrowed.
    registry->RegisterName(DiagnosticsIdOf(codeWord), codeWord);
  }
}

// ---- Start-up ----

MKLoggerAdapterInitialiser::MKLoggerAdapterInitialiser() {
  // Asking for the registry during static initialisation brings the adapter and the logger into
  // being, if no earlier initialiser has done so.
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterObjectName(this, u"MKLoggerAdapter initialiser");
  }
}

const MKLoggerAdapterInitialiser g_mkloggerAdapterInitialiser;

namespace {

constexpr char kRegistryClassName[] = "MDiagnosticsRegistry";
// Only the side effect of the initialiser matters; the value is never read. The registry is
// created on first use, so this does not depend on the order in which files are initialised.
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kRegistryClassName);

}  // namespace
