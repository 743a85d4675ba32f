#pragma once
// KLogger: the process-wide in-memory event log. Posting costs one atomic add and a few
// stores into a fixed ring; identifiers become names only when the ring is dumped.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

// One event as it lies in the ring: 40 bytes, fields back to back. Only `object` is
// misaligned: copy it before binding a reference to it.
#pragma pack(push, 1)
struct alignas(8) KLoggerEvent {
  int64_t time;     // performance counter when posted
  int32_t kind;
  int32_t a;
  int32_t b;
  int32_t c;        // class identifier
  int32_t d;        // function or point identifier
  uint64_t object;  // address of the object concerned, 0 when none
  uint32_t thread;  // identifier of the posting thread
};
#pragma pack(pop)
static_assert(sizeof(KLoggerEvent) == 40 && alignof(KLoggerEvent) == 8);
static_assert(offsetof(KLoggerEvent, kind) == 8 && offsetof(KLoggerEvent, a) == 12 &&
              offsetof(KLoggerEvent, b) == 16 && offsetof(KLoggerEvent, c) == 20 &&
              offsetof(KLoggerEvent, d) == 24 && offsetof(KLoggerEvent, object) == 28 &&
              offsetof(KLoggerEvent, thread) == 36);

struct KLoggerSlot;
struct KLoggerNames;

class KLogger {
 public:
  static constexpr uint32_t kCapacity = 131072;
  static constexpr uint32_t kSleepEvery = 16384;

  // The kinds of event; the dump prints each under the name beside it. The object
  // library posts its own numbers through the same Log.
  enum Kind : int32_t {
    kLogModuleAdded = -202,    // "Log_module_added"
    kLogModuleRemoved = -201,  // "Log_module_removed"
    kRootError = -105,         // "Root_error"
    kCascadeError = -104,      // "Cascade_error"
    kDismissedError = -103,    // "Dismissed_error"
    kReturnError = -102,       // "Return_error"
    kWarning = -101,           // "Warning"
    kStateChange = -25,        // "State_change"
    kNotify = -23,             // "Notify"
    kUpdate = -22,             // "Update"
    kMessageSend = -21,        // "Message_send"
    kMessageReceive = -20,     // "Message_receive"
    kConstruction = -14,       // "Construction"
    kDestruction = -13,        // "Destruction"
    kScopePop = -8,            // "Scope_pop"
    kScopePush = -7,           // "Scope_push"
    kOtherTimingPoint = -1,    // "Timing_point" as well; nothing here posts it
    kTimingPoint = 0,          // "Timing_point"
  };

  KLogger();
  ~KLogger();
  KLogger(const KLogger&) = delete;
  KLogger& operator=(const KLogger&) = delete;

  // The process-wide logger, created on first use; null only when it cannot be allocated.
  static KLogger* Instance();

  // Each of these does nothing for a null logger and never throws.
  static void Log(KLogger* logger, int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d,
                  const void* object);
  // Registrations keep the first name given for a key.
  static void RegisterName(KLogger* logger, uint32_t id, const char* name);
  struct Name {
    uint32_t id;
    const char* name;
  };
  // A class's table of names in one call.
  static void RegisterNames(KLogger* logger, std::initializer_list<Name> names);
  static void RegisterMessageName(KLogger* logger, uint32_t id, const char* name);
  // Key = classId * 100 + stateIndex in wrapping 32-bit arithmetic.
  static void RegisterStateName(KLogger* logger, uint32_t classId, int32_t stateIndex, const char* name);
  static void RegisterObjectName(KLogger* logger, const void* object, const char* name);
  // For the calling thread.
  static void RegisterThreadName(KLogger* logger, const char* name);

  // Writes the ring as text and empties it. Sleeps 10 ms every 16384 events.
  static void Dump(KLogger* logger, std::ostream& out);
  // Dumps into "DebugDump.log" in the logs folder, beside the log files and exit logs
  // (MSpecialFolder's logs folder of kLogsCompany); false when the file cannot be opened
  // or written, or anything throws.
  static bool DumpToFile(KLogger* logger);
  // Crash path: the same text and the same emptying as Dump, written to `fd` with fixed
  // stack buffers: no heap, no blocking lock (a name table that is locked by someone else
  // prints its names as unknown), no sleeps. The header date is prepared at construction.
  static void DumpToFd(KLogger* logger, int fd) noexcept;

  // The two-line text of one slot: "*OUT OF BOUNDS*" for slot >= capacity, empty for an
  // empty slot.
  std::string FormatEvent(uint32_t slot, int64_t referenceTime) const;

  // "-" when negative, whole seconds, ".", six digits of microseconds.
  static std::string FormatElapsedSeconds(int64_t from, int64_t to, int64_t frequency);

  // Copies into `target` every thread, identifier, state and object name it lacks
  // (each pair of tables locked in turn, this logger's first).
  void CopyNamesTo(KLogger& target) const;

  // A snapshot of one slot (zeroes for slot >= capacity or a missing ring).
  KLoggerEvent ReadEvent(uint32_t slot) const;
  uint32_t IndexWord() const { return m_index.load(std::memory_order_acquire); }
  int64_t ConstructionCounter() const { return m_constructionCounter; }
  int64_t Frequency() const { return m_frequency; }
  int64_t ConstructionSeconds() const { return m_constructionSeconds; }
  uint16_t ConstructionMilliseconds() const { return m_constructionMilliseconds; }

 private:
  template <class Sink> friend class KLoggerFormatter;

  void Post(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d, const void* object);
  template <class Sink> void DumpInto(Sink& sink, bool crashPath);
  bool ReadSlot(uint32_t slot, KLoggerEvent& event) const;

  KLoggerSlot* m_ring = nullptr;
  std::atomic<uint32_t> m_index{1};
  int64_t m_frequency;
  int64_t m_constructionCounter;
  int64_t m_constructionSeconds;
  uint16_t m_constructionMilliseconds;
  bool m_dateValid = false;
  char m_dateText[32] = {};

  std::unique_ptr<KLoggerNames> m_names;
};

// Start-up object that makes sure the logger exists before traced code runs; it registers
// its own address under "KLogger initialiser".
struct KLoggerInitialiser {
  KLoggerInitialiser();
};
extern const KLoggerInitialiser g_kloggerInitialiser;
