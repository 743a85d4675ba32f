#pragma once
// The static per-function record from which trace events and errors are made.
#include <atomic>
#include <cstdint>

class MError;
class MException;

// A static text is identified by the low 32 bits of its address.
inline uint32_t DiagnosticsIdOf(const void* text) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
}

class MDiagnosticsLocation {
 public:
  // Both texts are static; registers the function name with the diagnostics registry.
  MDiagnosticsLocation(const char* className, const char* functionName);

  // Written by every thread that runs the function, just before it posts or raises;
  // a concurrent user of the same record may win, which is accepted.
  void SetObject(const void* object) { m_object.store(object, std::memory_order_relaxed); }
  void SetLine(int32_t line) { m_line.store(line, std::memory_order_relaxed); }
  const void* GetObject() const { return m_object.load(std::memory_order_relaxed); }
  int32_t GetLine() const { return m_line.load(std::memory_order_relaxed); }
  const char* GetClassName() const { return m_className; }
  const char* GetFunctionName() const { return m_functionName; }

  // Trace events (event-logger side).
  void LogConstruction() const;
  void LogDestruction() const;
  void LogStateChange(int32_t value1, int32_t value2) const;
  void LogTimingPoint(int32_t value1, int32_t value2) const;

  // Posts one event of the adapter's kind index with c = class id, d = function id and
  // the record's object. Posts nothing when the logger cannot be had; never throws.
  void Post(int32_t kindIndex, int32_t a, int32_t b) const noexcept;
  // Registers a code word under its own address so that a dump can print it.
  static void RegisterCodeWord(const char16_t* codeWord) noexcept;

  // Errors (error-model side).
  MError& MakeRootError(MError& out, const char16_t* codeWord) const;
  MError& MakeCascadeError(MError& out, const char16_t* codeWord) const;
  [[noreturn]] void Raise(const MError& error) const;
  [[noreturn]] void RaiseCascade(const MException& caught, const MError& error) const;
  void LogDismissedError(const MException& caught) const;

 private:
  const char* m_className;
  const char* m_functionName;
  std::atomic<const void*> m_object{nullptr};
  std::atomic<int32_t> m_line{-1};
};
