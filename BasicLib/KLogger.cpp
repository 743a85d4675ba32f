/*
 * Keeps the latest events in a fixed ring that threads fill without a lock, and turns them into
 * text on request. The lowest bit of m_index says whether posting is on and the bits above count
 * claimed slots, so a single atomic add both claims a slot and reads the switch. A dump turns
 * posting off, walks the ring from the oldest event, clears it and turns posting on again. Names
 * live in tables beside the ring and are looked up only while formatting. One formatter serves
 * ordinary dumps and the crash path, which differ in their sink and in whether they may wait.
 */
#include "BasicLib/KLogger.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include "BasicLib/KLoggerRing.h"
#include "Platform/Threads/Clock.h"
#include "Platform/Files/Folders.h"
#include "Platform/Files/PrivateFile.h"
#include "BasicLib/MSpecialFolder.h"
#include "Platform/Threads/ThreadId.h"

namespace {

// Masking replaces a modulo and needs a capacity that is a power of two: with 8 slots, claim 9
// would land in slot 1.
constexpr uint32_t kMask = KLogger::kCapacity - 1;
// The last word of a slot doubles as its completion mark: zeroed before the fields are written and
// set after them.
constexpr int kThreadWord = 9;
// How long, in yields, a dump waits in total for posters that claimed a slot just before
// posting was disabled.
constexpr int kInFlightBudget = 4096;

// Compares all the bytes, so an event counts as empty only when its slot was cleared or never
// written; a half-written one is not empty.
bool IsEmpty(const KLoggerEvent& event) {
  static const KLoggerEvent zero{};
  return std::memcmp(&event, &zero, sizeof(event)) == 0;
}

// Copies the words as they lie, so the event's fields must have the order in which Post stores
// them. The 64-bit values are stored low half first, which fits a little-endian machine.
void Unpack(const uint32_t (&w)[10], KLoggerEvent& event) {
  static_assert(sizeof(w) == sizeof(event));
  std::memcpy(&event, w, sizeof(event));
}

// A sink is whatever has Put(data, size). This one appends to the caller's string, which must
// outlive it.
class StringSink {
 public:
  explicit StringSink(std::string& text) : m_text(text) {}
  void Put(const char* data, size_t size) { m_text.append(data, size); }

 private:
  std::string& m_text;
};

// Buffers on the stack and writes to a descriptor: usable in a signal handler.
class FdSink {
 public:
  // The descriptor is borrowed: the sink writes to it but does not close it.
  explicit FdSink(int fd) : m_fd(fd) {}
  // Without this the last, partly filled buffer would be lost.
  ~FdSink() { Flush(); }
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;
  // Splits data at the buffer's end: with 4000 bytes waiting, a 200-byte text puts 96 in, flushes,
  // then stores the other 104.
  void Put(const char* data, size_t size) {
    while (size > 0) {
      if (m_used == sizeof(m_buffer)) Flush();
      size_t part = sizeof(m_buffer) - m_used;
      if (part > size) part = size;
      std::memcpy(m_buffer + m_used, data, part);
      m_used += part;
      data += part;
      size -= part;
    }
  }
  void Flush() {
    // The crash path has nowhere to report a refused write; it writes on regardless.
    if (m_used > 0) (void)Platform::WriteAll(m_fd, m_buffer, m_used);
    // Reset even when the write failed; a buffer that stayed full would leave Put looping with
    // nothing to copy.
    m_used = 0;
  }

 private:
  int m_fd;
  size_t m_used = 0;
  char m_buffer[4096];
};

template <class Sink> void PutText(Sink& sink, const char* text) { sink.Put(text, std::strlen(text)); }
template <class Sink> void PutText(Sink& sink, const std::string& text) { sink.Put(text.data(), text.size()); }

template <class Sink, class Int> void PutNumber(Sink& sink, Int value) {
  // A 64-bit number needs at most 20 characters including the sign, so the conversion cannot run
  // out of room. It allocates nothing, which the crash path relies on.
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  sink.Put(digits, static_cast<size_t>(result.ptr - digits));
}

// Writes counter ticks as seconds with six decimals, cut rather than rounded. From 1000 to 3500 at
// 1000 ticks a second is 2500 ticks: 2 seconds and a remainder of 500, printed as 2.500000.
template <class Sink> void PutElapsed(Sink& sink, int64_t from, int64_t to, int64_t frequency) {
  if (frequency <= 0) frequency = 1;
  // Wrapping subtraction: counter values from a torn slot must not be undefined behaviour.
  const int64_t difference = static_cast<int64_t>(static_cast<uint64_t>(to) - static_cast<uint64_t>(from));
  const int64_t seconds = difference / frequency;
  // Taking the remainder before multiplying keeps the product small even for a long elapsed time.
  const int64_t micros = (difference % frequency) * 1000000 / frequency;
  // The sign is written on its own because whole seconds can lose it: -500 ticks at 1000 a second
  // give 0 seconds, yet must print -0.500000.
  if (difference < 0) PutText(sink, "-");
  // Negating as unsigned also works for the most negative value, which has no positive signed
  // counterpart.
  const uint64_t absSeconds = seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  const uint64_t absMicros = micros < 0 ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
  PutNumber(sink, absSeconds);
  char fraction[8] = {'.', '0', '0', '0', '0', '0', '0', 0};
  uint64_t rest = absMicros;
  // Digits fill from the right over the preset zeros, so 42 microseconds become .000042.
  for (int i = 6; i >= 1; --i) {
    fraction[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  sink.Put(fraction, 7);
}

// Writes a fixed 16 hex digits, lowest first from the right, so 0x1f keeps its leading zeros. The
// text has no terminator and goes out by its size.
template <class Sink> void PutPointer(Sink& sink, uint64_t address) {
  char text[18] = {'0', 'x'};
  static const char kHex[] = "0123456789abcdef";
  for (int i = 17; i >= 2; --i) {
    text[i] = kHex[address & 0xF];
    address >>= 4;
  }
  sink.Put(text, sizeof(text));
}

}  // namespace

// Turns events into text; shared by the ordinary dump and the crash path.
template <class Sink> class KLoggerFormatter {
 public:
  KLoggerFormatter(const KLogger& logger, Sink& sink, bool crashPath)
      : m_logger(logger), m_sink(sink), m_crashPath(crashPath) {}

  void Header(int64_t referenceTime) {
    PutText(m_sink, "%% Reference time: ");
    // The span runs from the reference event to the logger's construction, so it is normally
    // negative; with the date that follows, it ties event times to the wall clock.
    PutElapsed(m_sink, referenceTime, m_logger.m_constructionCounter, m_logger.m_frequency);
    if (m_logger.m_dateValid) {
      PutText(m_sink, " is approximately ");
      PutNumber(m_sink, static_cast<unsigned>(m_logger.m_constructionMilliseconds));
      PutText(m_sink, "ms past ");
      // The text from ctime_r already ends in a newline, which is why only the other branch adds
      // one.
      PutText(m_sink, m_logger.m_dateText);
    } else {
      PutText(m_sink, " is wrong.\n");
    }
    PutText(m_sink, "%% absolute reference timestamp: ");
    // Measuring from the construction counter to 0 prints it negated: 5000 ticks at 1000 a second
    // give -5.000000.
    PutElapsed(m_sink, m_logger.m_constructionCounter, 0, m_logger.m_frequency);
    PutText(m_sink, "\n%%\n");
  }

  // Writes an event as two lines: a readable description, then the time and the raw numbers, which
  // remain useful when names are unknown. The caller adds the final newline.
  void Event(const KLoggerEvent& e, int64_t referenceTime) {
    // The kinds table is read without a lock, as it is filled in the constructor.
    const auto kindName = Names().kinds.find(e.kind);
    PutText(m_sink, "% ");
    PutText(m_sink, kindName != Names().kinds.end() ? kindName->second : "unknown event");

    // The five error kinds name their code word.
    if (e.kind >= KLogger::kRootError && e.kind <= KLogger::kWarning) {
      PutText(m_sink, " ");
      PutNameOr(IdName(static_cast<uint32_t>(e.a)), "(unknown)");
    }
    if (e.kind == KLogger::kStateChange) {
      // Must match the key in RegisterStateName: class 12, state 3 gives 1203. State indexes have
      // to stay within 0 to 99, since 100 would give 1300, the key of class 13, state 0.
      const uint32_t key = static_cast<uint32_t>(e.c) * 100u + static_cast<uint32_t>(e.a);
      if (const std::string* state = StateName(key)) {
        PutText(m_sink, " to ");
        PutText(m_sink, *state);
      } else {
        PutText(m_sink, " to state_");
        PutNumber(m_sink, e.a);
      }
    }
    if (e.kind == KLogger::kMessageSend) {
      PutText(m_sink, " ");
      // Message names share the table with state names, with the message id itself as the key.
      if (const std::string* message = StateName(static_cast<uint32_t>(e.a))) {
        PutText(m_sink, *message);
      } else {
        PutNumber(m_sink, e.a);
      }
    }
    if (e.kind == KLogger::kTimingPoint) {
      PutText(m_sink, " (");
      PutNumber(m_sink, e.a);
      PutText(m_sink, ", ");
      PutNumber(m_sink, e.b);
      PutText(m_sink, ")");
    }
    PutText(m_sink, " in_class ");
    PutNameOr(IdName(static_cast<uint32_t>(e.c)), "(unknown)");

    const std::string* point = IdName(static_cast<uint32_t>(e.d));
    // A timing point without a registered name is shown by its number instead of as unknown.
    if (e.kind == KLogger::kTimingPoint && point == nullptr) {
      PutText(m_sink, " at_point ");
      PutNumber(m_sink, e.d);
    } else {
      PutText(m_sink, " at ");
      PutNameOr(point, "(unknown)");
    }

    PutText(m_sink, " for_object ");
    PutPointer(m_sink, e.object);
    PutText(m_sink, " (");
    PutNameOr(Find(Names().objects, e.object), "unknown");
    PutText(m_sink, ")");

    if (e.thread != 0) {
      PutText(m_sink, " in_thread ");
      PutNumber(m_sink, e.thread);
      PutText(m_sink, " (");
      PutNameOr(Find(Names().threads, e.thread), "unknown");
      PutText(m_sink, ")");
    }

    PutText(m_sink, "\n    ");
    PutElapsed(m_sink, referenceTime, e.time, m_logger.m_frequency);
    for (const int32_t value : {e.kind, e.a, e.b, e.c, e.d}) {
      PutText(m_sink, ", ");
      PutNumber(m_sink, value);
    }
    PutText(m_sink, ", ");
    // Printed as a signed number, so an address with its top bit set comes out negative.
    PutNumber(m_sink, static_cast<int64_t>(e.object));
    PutText(m_sink, ", ");
    PutNumber(m_sink, e.thread);
  }

 private:
  const KLoggerNames& Names() const { return *m_logger.m_names; }
  const std::string* IdName(uint32_t id) { return Find(Names().ids, id); }
  const std::string* StateName(uint32_t key) { return Find(Names().states, key); }

  void PutNameOr(const std::string* name, const char* fallback) {
    if (name != nullptr) {
      PutText(m_sink, *name);
    } else {
      PutText(m_sink, fallback);
    }
  }

  template <class Key> const std::string* Find(const KLoggerNameTable<Key>& table, Key key) {
    // The crash may have interrupted a thread that holds this lock, so waiting could hang for
    // good. The crash path tries once, and a busy table merely costs the name.
    if (m_crashPath) {
      if (!table.lock.TryEnter()) return nullptr;
    } else {
      table.lock.Enter();
    }
    const auto it = table.names.find(key);
    // The pointer is used after the lock is released. That relies on entries staying in place: the
    // functions below only add names and do not replace or erase them.
    const std::string* name = it != table.names.end() ? &it->second : nullptr;
    table.lock.Leave();
    return name;
  }

  const KLogger& m_logger;
  Sink& m_sink;
  bool m_crashPath;
};

// A ring that cannot be allocated leaves m_ring null instead of throwing; posting and dumping then
// do nothing, while names can still be registered.
KLogger::KLogger()
    : m_ring(new (std::nothrow) KLoggerSlot[kCapacity]()),
      m_frequency(Platform::PerformanceFrequency()),
      m_constructionCounter(Platform::PerformanceCounter()),
      m_names(std::make_unique<KLoggerNames>()) {
  // Read right after the performance counter, so that both describe nearly the same moment; the
  // header depends on this pairing.
  const Platform::WallClockTime wall = Platform::WallClockNow();
  m_constructionSeconds = wall.seconds;
  m_constructionMilliseconds = wall.milliseconds;
  // Prepared now so that a dump on the crash path needs no time-zone lookup.
  const time_t seconds = static_cast<time_t>(m_constructionSeconds);
  m_dateValid = ::ctime_r(&seconds, m_dateText) != nullptr;

  // Both timing kinds share one text, but Event prints the two values in brackets only for
  // kTimingPoint.
  static const std::pair<Kind, const char*> kKinds[] = {
      {kLogModuleAdded, "Log_module_added"}, {kLogModuleRemoved, "Log_module_removed"},
      {kRootError, "Root_error"},            {kCascadeError, "Cascade_error"},
      {kDismissedError, "Dismissed_error"},  {kConstruction, "Construction"},
      {kDestruction, "Destruction"},         {kStateChange, "State_change"},
      {kNotify, "Notify"},                   {kUpdate, "Update"},
      {kMessageSend, "Message_send"},        {kMessageReceive, "Message_receive"},
      {kScopePop, "Scope_pop"},              {kScopePush, "Scope_push"},
      {kOtherTimingPoint, "Timing_point"},   {kTimingPoint, "Timing_point"},
      {kReturnError, "Return_error"},        {kWarning, "Warning"}};
  for (const auto& [kind, name] : kKinds) m_names->kinds.emplace(kind, name);
}

KLogger::~KLogger() { delete[] m_ring; }

KLogger* KLogger::Instance() {
  // Initialised once even when several threads arrive together, and not deleted here, so objects
  // destroyed at program exit can still log.
  static KLogger* const instance = [] {
    try {
      return new KLogger();
    } catch (...) {
      // Callers get null instead of an exception; the static functions that take a logger accept
      // that and do nothing.
      return static_cast<KLogger*>(nullptr);
    }
  }();
  return instance;
}

void KLogger::Log(KLogger* logger, int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d,
                  const void* object) {
  if (logger != nullptr && logger->m_ring != nullptr) logger->Post(kind, a, b, c, d, object);
}

// Adding 2 moves the count and leaves the posting bit alone. An index of 7 means posting is on and
// slot 3 is claimed; the next poster finds 9 and gets slot 4.
void KLogger::Post(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d, const void* object) {
  // Acquire: a poster that sees the index a dump has just reset also sees the cleared ring.
  const uint32_t claimed = m_index.fetch_add(2, std::memory_order_acquire);
  // Posting is off during a dump, so the event is dropped. The count has moved all the same, which
  // does no harm as the dump resets it.
  if ((claimed & 1u) == 0) return;
  // Once the ring has gone round, this overwrites the oldest event.
  KLoggerSlot& slot = m_ring[(claimed >> 1) & kMask];
  const uint64_t time = static_cast<uint64_t>(Platform::PerformanceCounter());
  const uint64_t address = reinterpret_cast<uintptr_t>(object);
  const uint32_t thread = Platform::CurrentThreadId();

  // Release stores (plain moves on x86) keep the cleared thread word ahead of the fields
  // for a reader that sees any of them.
  constexpr auto release = std::memory_order_release;
  slot.words[kThreadWord].store(0, std::memory_order_relaxed);
  slot.words[0].store(static_cast<uint32_t>(time), release);
  slot.words[1].store(static_cast<uint32_t>(time >> 32), release);
  slot.words[2].store(static_cast<uint32_t>(kind), release);
  slot.words[3].store(static_cast<uint32_t>(a), release);
  slot.words[4].store(static_cast<uint32_t>(b), release);
  slot.words[5].store(static_cast<uint32_t>(c), release);
  slot.words[6].store(static_cast<uint32_t>(d), release);
  slot.words[7].store(static_cast<uint32_t>(address), release);
  slot.words[8].store(static_cast<uint32_t>(address >> 32), release);
  // Stored last: a reader that sees this thread number with an acquire load also sees the fields
  // written before it.
  slot.words[kThreadWord].store(thread, std::memory_order_release);
}

// Fills the event even when it answers false, so the caller may still use a half-written one. The
// ring must exist and the slot must be in range.
bool KLogger::ReadSlot(uint32_t slot, KLoggerEvent& event) const {
  const KLoggerSlot& s = m_ring[slot];
  uint32_t words[10];
  const uint32_t before = s.words[kThreadWord].load(std::memory_order_acquire);
  // Acquire loads keep the second look at the thread word after the fields.
  for (int i = 0; i < kThreadWord; ++i) words[i] = s.words[i].load(std::memory_order_acquire);
  words[kThreadWord] = s.words[kThreadWord].load(std::memory_order_relaxed);
  Unpack(words, event);
  // Consistent when the thread word was set before and after reading the fields.
  return before != 0 && before == words[kThreadWord];
}

KLoggerEvent KLogger::ReadEvent(uint32_t slot) const {
  KLoggerEvent event{};
  // The consistency answer is ignored here, so the event may be caught in mid-write; without a
  // ring or with a slot out of range it stays all zero.
  if (m_ring != nullptr && slot < kCapacity) ReadSlot(slot, event);
  return event;
}

// Formats one slot without stopping posting or clearing anything; an empty slot gives an empty
// text.
std::string KLogger::FormatEvent(uint32_t slot, int64_t referenceTime) const {
  if (slot >= kCapacity) return "*OUT OF BOUNDS*";
  const KLoggerEvent event = ReadEvent(slot);
  std::string text;
  if (IsEmpty(event)) return text;
  StringSink sink(text);
  KLoggerFormatter<StringSink>(*this, sink, false).Event(event, referenceTime);
  return text;
}

std::string KLogger::FormatElapsedSeconds(int64_t from, int64_t to, int64_t frequency) {
  std::string text;
  StringSink sink(text);
  PutElapsed(sink, from, to, frequency);
  return text;
}

// Consumes the ring: what is written out is gone afterwards, and events posted meanwhile are
// dropped.
template <class Sink> void KLogger::DumpInto(Sink& sink, bool crashPath) {
  // The loop clears only the posting bit and leaves in old the value from just before, whose upper
  // bits tell how many slots had been claimed.
  uint32_t old = m_index.load(std::memory_order_relaxed);
  while (!m_index.compare_exchange_weak(old, old & ~1u, std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  const uint32_t claims = old >> 1;
  // The next slot to be claimed holds the oldest event once the ring is full. With 8 slots and 11
  // claims that is slot 3; with 5 claims slot 5 is still empty, so the walk starts at 0.
  uint32_t slot = claims & kMask;
  KLoggerEvent event = ReadEvent(slot);
  if (IsEmpty(event)) {
    slot = 0;
    event = ReadEvent(0);
  }
  // Times are printed relative to the oldest event, so the first line normally shows 0.000000.
  const int64_t referenceTime = IsEmpty(event) ? 0 : event.time;

  KLoggerFormatter<Sink> formatter(*this, sink, crashPath);
  formatter.Header(referenceTime);

  int budget = kInFlightBudget;
  for (uint32_t i = 0; i < kCapacity; ++i) {
    // An ordinary dump pauses regularly during a long walk; the crash path does not sleep.
    if (!crashPath && i % kSleepEvery == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A slot claimed before posting stopped may still be being written: wait a little,
    // then take whatever it holds.
    const bool claimed = claims >= kCapacity || slot < claims;
    bool consistent = ReadSlot(slot, event);
    // An untouched slot also has a zero thread word; testing for a claim or for content keeps the
    // budget from being spent on it.
    while (!consistent && budget > 0 && (claimed || !IsEmpty(event))) {
      --budget;
      std::this_thread::yield();
      consistent = ReadSlot(slot, event);
    }
    // Slots are claimed in order, so an empty one marks the end of the events.
    if (IsEmpty(event)) break;
    formatter.Event(event, referenceTime);
    PutText(sink, "\n");
    slot = (slot + 1) & kMask;
  }

  // Cleared while posting is still off, so no newly accepted event is wiped.
  for (uint32_t s = 0; s < kCapacity; ++s) {
    for (auto& word : m_ring[s].words) word.store(0, std::memory_order_relaxed);
  }
  // The value 1 means no claims and posting on. The release store pairs with the acquire in Post,
  // so new posters find the ring already cleared.
  m_index.store(1, std::memory_order_release);
}

void KLogger::Dump(KLogger* logger, std::ostream& out) {
  if (logger == nullptr || logger->m_ring == nullptr) return;
  // Written in pieces so that a full ring never needs one huge buffer.
  struct StreamSink {
    std::ostream& out;
    void Put(const char* data, size_t size) { out.write(data, static_cast<std::streamsize>(size)); }
  } sink{out};
  logger->DumpInto(sink, false);
}

// Meant for the crash path: output passes through the stack buffer, whose last part is written
// when the sink is destroyed. The descriptor stays open for the caller.
void KLogger::DumpToFd(KLogger* logger, int fd) noexcept {
  if (logger == nullptr || logger->m_ring == nullptr || fd < 0) return;
  FdSink sink(fd);
  logger->DumpInto(sink, true);
}

bool KLogger::DumpToFile(KLogger* logger) {
  if (logger == nullptr) return false;
  try {
    // Where the log files and exit logs go, so that users find the dump beside them.
    const std::string folder = Platform::LogsFolder(kLogsCompany);
    if (folder.empty()) return false;
    Platform::FileDescriptor file = Platform::OpenPrivateFileForWriting(folder + "/DebugDump.log");
    if (!file.IsOpen()) return false;
    bool written;
    {
      // The inner scope ends the stream and its buffer before the descriptor they use is closed.
      Platform::FdStreamBuffer buffer(file.Get());
      std::ostream out(&buffer);
      Dump(logger, out);
      out.flush();
      // Checked after the flush, so that a failure in writing the last buffered bytes counts too.
      written = out.good();
    }
    // Close comes first so that it runs even after a failed write, and its own failure also makes
    // the answer false.
    return file.Close() == 0 && written;
  } catch (...) {
    return false;
  }
}

namespace {

template <class Key>
void Insert(KLoggerNameTable<Key>& table, Key key, const char* name) {
  if (name == nullptr) return;
  table.lock.Enter();
  try {
    // The first name registered for a key stays; later ones are ignored. The text is copied, so
    // the caller's need not live on.
    table.names.try_emplace(key, name);
  } catch (...) {
    // Registering never reports failure.
  }
  table.lock.Leave();
}

template <class Key>
void CopyMissing(const KLoggerNameTable<Key>& source, KLoggerNameTable<Key>& target) {
  // Both tables stay locked during the copy, source first, so two loggers must not copy into each
  // other at the same time.
  source.lock.Enter();
  target.lock.Enter();
  try {
    // A name the target already has is kept.
    for (const auto& [key, name] : source.names) target.names.try_emplace(key, name);
  } catch (...) {
  }
  target.lock.Leave();
  source.lock.Leave();
}

}  // namespace

void KLogger::RegisterName(KLogger* logger, uint32_t id, const char* name) {
  // One table serves error codes, classes and points alike, so their ids must not overlap.
  if (logger != nullptr) Insert(logger->m_names->ids, id, name);
}

void KLogger::RegisterNames(KLogger* logger, std::initializer_list<Name> names) {
  for (const Name& entry : names) RegisterName(logger, entry.id, entry.name);
}

void KLogger::RegisterMessageName(KLogger* logger, uint32_t id, const char* name) {
  if (logger != nullptr) Insert(logger->m_names->states, id, name);
}

void KLogger::RegisterStateName(KLogger* logger, uint32_t classId, int32_t stateIndex, const char* name) {
  if (logger == nullptr) return;
  const uint32_t key = classId * 100u + static_cast<uint32_t>(stateIndex);
  Insert(logger->m_names->states, key, name);
}

void KLogger::RegisterObjectName(KLogger* logger, const void* object, const char* name) {
  if (logger == nullptr) return;
  // Names go by address alone and stay registered after the object is gone.
  Insert(logger->m_names->objects, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)), name);
}

void KLogger::RegisterThreadName(KLogger* logger, const char* name) {
  // Names the calling thread, so each thread has to register itself.
  if (logger != nullptr) Insert(logger->m_names->threads, Platform::CurrentThreadId(), name);
}

void KLogger::CopyNamesTo(KLogger& target) const {
  // Copying to itself would take each table's lock twice.
  if (&target == this) return;
  // Kind names are left out because each logger's constructor fills in its own.
  CopyMissing(m_names->threads, target.m_names->threads);
  CopyMissing(m_names->ids, target.m_names->ids);
  CopyMissing(m_names->states, target.m_names->states);
  CopyMissing(m_names->objects, target.m_names->objects);
}

KLoggerInitialiser::KLoggerInitialiser() {
  // Asking for the instance creates the logger if it does not exist yet.
  KLogger::RegisterObjectName(KLogger::Instance(), this, "KLogger initialiser");
}

// Constructed during static initialisation, so the logger and its reference time normally exist
// before main begins.
const KLoggerInitialiser g_kloggerInitialiser;
