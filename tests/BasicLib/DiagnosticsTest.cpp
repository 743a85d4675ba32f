/*
 * Follows events and names from traced code to the printed dump: locations and scopes post through
 * the process-wide logger, an MKLoggerAdapter translates kind indices into the kinds of a KLogger,
 * and the ring comes out as text. Names are registered under the ids that events carry, so a dump
 * shows whether both sides met in the same tables. Mapping and linking are tried mostly on loggers
 * made for one test. Unlinking, start-up and traced code use the process-wide logger, which holds
 * other events too and so is emptied or searched.
 */
#include "BasicLib/MDiagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BasicLib/KLogger.h"
#include "Platform/Threads/ThreadId.h"
#include "tests/support/Events.h"
#include "tests/support/TempRoot.h"

namespace {

std::vector<std::string> EventLines(KLogger* logger) {
  std::vector<std::string> lines;
  std::istringstream in(test_support::DumpText(logger));
  int index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    if (index >= 3) lines.push_back(line);  // after the header
  }
  return lines;
}

// The kind field of an event's second line.
int KindOf(const std::string& second) {
  // The kind is the second field. atoi stops at the next comma, so a line that goes on with "-25,
  // 1, 0" after its first field gives -25.
  const auto comma = second.find(", ");
  return std::atoi(second.c_str() + comma + 2);
}

// These addresses are only printed and used to look up names; nothing lives there, so they must
// not be read through.
const void* Address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// The position in the table is the kind index, so index 6 has to give -25, and both 0 and 9 give
// kind 0. The indices just outside the range, -1 and the count, are logged first and last; if
// either got through, the number of lines would be wrong.
TEST(MKLoggerAdapterTest, MapsKindIndicesAndDropsOthers) {
  auto logger = std::make_unique<KLogger>();
  MKLoggerAdapter adapter(logger.get(), false);
  const int expected[] = {0, -105, -104, -103, -14, -13, -25, -7, -8, 0, -102, -101, -21, -20};
  adapter.Log(-1, 0, 0, 0, 0, nullptr);
  for (int32_t index = 0; index < MKLoggerAdapter::kKindIndexCount; ++index) adapter.Log(index, index, 0, 0, 0, nullptr);
  adapter.Log(MKLoggerAdapter::kKindIndexCount, 0, 0, 0, 0, nullptr);
  const auto lines = EventLines(logger.get());
  ASSERT_EQ(lines.size(), 2u * MKLoggerAdapter::kKindIndexCount);
  for (int32_t index = 0; index < MKLoggerAdapter::kKindIndexCount; ++index) {
    EXPECT_EQ(KindOf(lines[2 * index + 1]), expected[index]) << "index " << index;
  }
}

TEST(MKLoggerAdapterTest, RegistrySlotsReachTheRightTables) {
  auto logger = std::make_unique<KLogger>();
  MKLoggerAdapter adapter(logger.get(), false);
  // Names go in through the registry interface and events through the adapter, so the printed
  // lines prove that both reach the same logger.
  MDiagnosticsRegistryImplementation& registry = adapter;
  // Characters above 255 keep their low 8 bits: U+0141 -> 'A', U+2163 -> 'c'.
  registry.RegisterName(1, u"Z\u00FCrich\u0141\u2163");
  registry.RegisterModuleName(2, "Module");
  registry.RegisterFunctionName("ignored class", 3, "Function");
  registry.RegisterMessageName(4, u"Message");
  registry.RegisterStateName(1, 2, u"Ready");
  registry.RegisterObjectName(Address(0x10), u"Wide object");
  registry.RegisterObjectName(Address(0x20), "Narrow object");
  registry.RegisterThreadName(u"Wide thread");
  registry.RegisterThreadName("Narrow thread");  // the first name stays
  // A null name leaves id 5 without one, which is why the Message_send event below prints "at
  // (unknown)".
  registry.RegisterName(5, static_cast<const char16_t*>(nullptr));

  // The second argument is read by kind: here it is state 2 of class 1, so Ready, and in the next
  // call it is message 4.
  adapter.Log(6, 2, 0, 1, 3, Address(0x10));   // State_change
  adapter.Log(12, 4, 0, 2, 5, Address(0x20));  // Message_send
  const auto lines = EventLines(logger.get());
  ASSERT_EQ(lines.size(), 4u);
  const std::string thread = " in_thread " + std::to_string(Platform::CurrentThreadId()) + " (Wide thread)";
  EXPECT_EQ(lines[0], "% State_change to Ready in_class Z\xFCrichAc at Function for_object 0x0000000000000010"
                      " (Wide object)" + thread);
  EXPECT_EQ(lines[2], "% Message_send Message in_class Module at (unknown) for_object 0x0000000000000020"
                      " (Narrow object)" + thread);
}

// Two modules' adapters, each with a logger of its own.
class AttachTest : public ::testing::Test {
 protected:
  // Both sides know id 1 under different names, while 2 and 3 are each known to one side only, so
  // a dump tells copied names from kept ones.
  void SetUp() override {
    m_first.RegisterThreadName("First thread");
    m_first.RegisterName(1, "FirstOne");
    m_first.RegisterName(3, "FirstThree");
    m_first.RegisterStateName(3, 1, "FirstState");
    m_first.RegisterObjectName(Address(0x30), "FirstObject");
    m_second.RegisterName(1, "SecondOne");
    m_second.RegisterName(2, "SecondTwo");
  }
  // The adapters get plain pointers, so the loggers are declared first: members are destroyed in
  // reverse order and the loggers outlive the adapters. The false passed below leaves deleting
  // them to the unique_ptrs.
  std::unique_ptr<KLogger> m_firstLogger = std::make_unique<KLogger>();
  std::unique_ptr<KLogger> m_secondLogger = std::make_unique<KLogger>();
  MKLoggerAdapter m_first{m_firstLogger.get(), false};
  MKLoggerAdapter m_second{m_secondLogger.get(), false};
};

TEST_F(AttachTest, LinkingMovesNamesAndEventsToTheOtherLogger) {
  m_first.AttachTo(&m_second);
  EXPECT_EQ(m_first.OwnLogger(), nullptr);
  EXPECT_EQ(m_first.AttachedLogger(), m_secondLogger.get());
  EXPECT_EQ(m_first.CurrentLogger(), m_secondLogger.get());

  // The link is noted on both sides by an event of kind -202 whose object field is the other
  // logger's address, so each ring shows where the events went on or came from.
  const auto own = EventLines(m_firstLogger.get());
  ASSERT_EQ(own.size(), 2u);
  EXPECT_NE(own[1].find(", -202, 0, 0, 0, 0, " +
                        std::to_string(reinterpret_cast<uintptr_t>(m_secondLogger.get()))),
            std::string::npos)
      << own[1];

  // Class 3 and its state 1 are known to the second logger only through copying, while function id
  // 1 already had a name there, hence SecondOne.
  m_first.Log(6, 1, 0, 3, 1, Address(0x30));
  const auto other = EventLines(m_secondLogger.get());
  ASSERT_EQ(other.size(), 4u);
  EXPECT_EQ(other[0].rfind("% Log_module_added in_class (unknown) at (unknown)", 0), 0u) << other[0];
  EXPECT_NE(other[1].find(", -202, 0, 0, 0, 0, " +
                          std::to_string(reinterpret_cast<uintptr_t>(m_firstLogger.get()))),
            std::string::npos);
  // Copied names fill the gaps only; the other logger's own name for 1 stays.
  EXPECT_EQ(other[2], "% State_change to FirstState in_class FirstThree at SecondOne for_object "
                      "0x0000000000000030 (FirstObject) in_thread " +
                          std::to_string(Platform::CurrentThreadId()) + " (First thread)");
}

// A null target does not bring back the logger the adapter began with: it now writes to the
// process-wide one, taking along the names of the logger it leaves.
TEST_F(AttachTest, UnlinkingTakesTheProcessLoggerBackAndCopiesNames) {
  m_first.AttachTo(&m_second);
  m_first.AttachTo(nullptr);
  KLogger* process = KLogger::Instance();
  EXPECT_EQ(m_first.OwnLogger(), process);
  EXPECT_EQ(m_first.AttachedLogger(), nullptr);
  EXPECT_EQ(m_secondLogger->IndexWord(), 3u);  // only the linking event, left alone

  // Within this fixture id 2 was named only in the second logger, so SecondTwo can print here only
  // if the names came over on unlinking.
  KLogger::Log(process, 0, 0, 0, 2, 2, nullptr);
  bool removed = false;
  bool named = false;
  // The process logger may hold events from elsewhere, so the two lines are looked for by their
  // beginnings and not by position or count.
  for (const std::string& line : EventLines(process)) {
    if (line.rfind("% Log_module_removed", 0) == 0) removed = true;
    if (line.rfind("% Timing_point (0, 0) in_class SecondTwo at SecondTwo", 0) == 0) named = true;
  }
  EXPECT_TRUE(removed);
  EXPECT_TRUE(named);
}

// Both refused links leave the adapter as it was. After the second adapter follows the first, a
// link back would close a circle with no logger at its end.
TEST_F(AttachTest, LinkingToItselfOrBackRoundALoopDoesNothing) {
  m_first.AttachTo(&m_first);
  EXPECT_EQ(m_first.OwnLogger(), m_firstLogger.get());
  EXPECT_EQ(m_first.AttachedLogger(), nullptr);

  m_second.AttachTo(&m_first);
  m_first.AttachTo(&m_second);  // would destroy the logger m_second now writes to
  EXPECT_EQ(m_first.OwnLogger(), m_firstLogger.get());
  EXPECT_EQ(m_first.AttachedLogger(), nullptr);
  EXPECT_EQ(m_second.CurrentLogger(), m_firstLogger.get());
}

TEST(MKLoggerAdapterTest, AnOwnedLoggerIsDestroyedOnLinking) {
  // Run under ASan: nothing may touch the destroyed logger afterwards.
  auto* owned = new KLogger();
  auto target = std::make_unique<KLogger>();
  // With true the adapter owns the logger and deletes it on linking, so the raw pointer is dead
  // after AttachTo and the name for id 9 has to be copied before that.
  MKLoggerAdapter first(owned, true);
  MKLoggerAdapter second(target.get(), false);
  first.RegisterName(9, "Nine");
  first.AttachTo(&second);
  EXPECT_EQ(first.OwnLogger(), nullptr);
  first.Log(9, 1, 2, 9, 9, nullptr);
  // Event 0 is the note of the link itself, so the logged one is event 1, and its first value is
  // the 1 passed to Log.
  const KLoggerEvent event = target->ReadEvent(1);
  EXPECT_EQ(event.a, 1);
  EXPECT_NE(target->FormatEvent(1, 0).find("in_class Nine at Nine"), std::string::npos);
}

TEST(DiagnosticsStartUpTest, InitialisersRegisterTheirNames) {
  KLogger* process = KLogger::Instance();
  ASSERT_NE(process, nullptr);
  ASSERT_NE(MKLoggerAdapter::Instance(), nullptr);
  EXPECT_EQ(MKLoggerAdapter::Instance()->CurrentLogger(), process);
  // The checks read the two events below as numbers 0 and 1, which holds only if the ring is empty
  // here.
  EventLines(process);  // empty the ring
  KLogger::Log(process, -14, 0, 0, 0, 0, &g_kloggerInitialiser);
  KLogger::Log(process, -14, 0, 0, 0, 0, &g_mkloggerAdapterInitialiser);
  EXPECT_NE(process->FormatEvent(0, 0).find(" (KLogger initialiser)"), std::string::npos);
  EXPECT_NE(process->FormatEvent(1, 0).find(" (MKLoggerAdapter initialiser)"), std::string::npos);
}

TEST(DiagnosticsHoldersTest, CreatedOnceForAllThreads) {
  std::vector<std::thread> threads;
  std::vector<MDiagnosticsLogger*> loggers(8);
  std::vector<MDiagnosticsRegistry*> registries(8);
  for (size_t i = 0; i < loggers.size(); ++i) {
    // The index is captured by value and each thread writes only its own elements of vectors sized
    // beforehand, so no lock is needed; join comes before the first read.
    threads.emplace_back([&, i] {
      loggers[i] = GetDiagnosticsLogger();
      registries[i] = MDiagnosticsRegistry::GetInstance();
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_NE(loggers[0], nullptr);
  ASSERT_NE(registries[0], nullptr);
  EXPECT_EQ(std::set<MDiagnosticsLogger*>(loggers.begin(), loggers.end()).size(), 1u);
  EXPECT_EQ(std::set<MDiagnosticsRegistry*>(registries.begin(), registries.end()).size(), 1u);
  // The adapter is a registry implementation as well, and its two bases can lie at different
  // addresses, so the cast picks the one to compare.
  EXPECT_EQ(loggers[0]->GetImplementation(), static_cast<MFlowLoggerImplementation*>(MKLoggerAdapter::Instance()));
}

const char kTracedClass[] = "MTracedClass";
const char kTracedFunction[] = "TracedFunction";

// Traced code as the framework writes it, posting through the process-wide holders.
class TracedCodeTest : public ::testing::Test {
 protected:
  // State 1 gets a name and state 2 does not, so the dump can show both forms, "Idle" and
  // "state_2". Dumping last removes what earlier tests left in the ring.
  void SetUp() override {
    MDiagnosticsRegistry::GetInstance()->RegisterName(DiagnosticsIdOf(kTracedClass), u"MTracedClass");
    MDiagnosticsRegistry::GetInstance()->RegisterStateName(DiagnosticsIdOf(kTracedClass), 1, u"Idle");
    test_support::DumpEvents();
  }
  std::vector<std::string> Dumped() {
    std::vector<std::string> lines;
    std::istringstream in(test_support::DumpEvents());
    int index = 0;
    for (std::string line; std::getline(in, line); ++index) {
      if (index >= 3) lines.push_back(line);
    }
    return lines;
  }
  // The location is shared by the tests of this fixture, so an object or line set in one is still
  // there in the next unless it is set again.
  static MDiagnosticsLocation& Location() {
    static MDiagnosticsLocation location(kTracedClass, kTracedFunction);
    return location;
  }
};

TEST_F(TracedCodeTest, LocationAndScopePostTheirEvents) {
  const MDiagnosticsLocation& location = Location();
  // Both references name the same object: setting needs write access, while posting works through
  // the const one.
  MDiagnosticsLocation& writable = Location();
  writable.SetObject(Address(0x1000));
  writable.SetLine(-1);
  {
    MDiagnosticsScope scope(location, 3, 4);
    writable.SetObject(Address(0x2000));  // the scope keeps the object it saw
    writable.SetLine(77);
    location.LogConstruction();
    location.LogStateChange(1, 0);
    location.LogStateChange(2, 0);
    location.LogTimingPoint(5, 6);
    location.LogDestruction();
  }
  const auto lines = Dumped();
  ASSERT_EQ(lines.size(), 14u);
  const std::string where = " in_class MTracedClass at TracedFunction for_object ";
  // The dump prints ids as signed 32-bit numbers, so a large one appears negative and the expected
  // text needs the same cast.
  const std::string c = std::to_string(static_cast<int32_t>(DiagnosticsIdOf(kTracedClass)));
  const std::string d = std::to_string(static_cast<int32_t>(DiagnosticsIdOf(kTracedFunction)));
  struct Expected {
    const char* first;
    const char* object;
    std::string numbers;
  };
  // The numbers are the kind, two values, the class and function ids, and the object in decimal:
  // 0x1000 is 4096 and 0x2000 is 8192. Construction and destruction carry the line, 77, as their
  // second value, while the scope pair carries the 3 and 4 it was given.
  const Expected expected[] = {
      {"% Scope_push", "0x0000000000001000", "-7, 3, 4, " + c + ", " + d + ", 4096"},
      {"% Construction", "0x0000000000002000", "-14, 0, 77, " + c + ", " + d + ", 8192"},
      {"% State_change to Idle", "0x0000000000002000", "-25, 1, 0, " + c + ", " + d + ", 8192"},
      {"% State_change to state_2", "0x0000000000002000", "-25, 2, 0, " + c + ", " + d + ", 8192"},
      {"% Timing_point (5, 6)", "0x0000000000002000", "0, 5, 6, " + c + ", " + d + ", 8192"},
      {"% Destruction", "0x0000000000002000", "-13, 0, 77, " + c + ", " + d + ", 8192"},
      {"% Scope_pop", "0x0000000000001000", "-8, 3, 4, " + c + ", " + d + ", 4096"},
  };
  for (size_t i = 0; i < 7; ++i) {
    const std::string& first = lines[2 * i];
    // Only the beginning is compared, because the thread number at the end changes from run to
    // run.
    EXPECT_EQ(first.rfind(std::string(expected[i].first) + where + expected[i].object + " (unknown) in_thread ", 0), 0u)
        << first;
    EXPECT_NE(lines[2 * i + 1].find(", " + expected[i].numbers + ", "), std::string::npos) << lines[2 * i + 1];
  }
}

TEST_F(TracedCodeTest, CodeWordsPrintByName) {
  static const char16_t kCodeWord[] = u"NotConnected";
  MDiagnosticsLocation::RegisterCodeWord(kCodeWord);
  // Null has to be accepted without posting anything: the four lines counted below are the two
  // posts alone.
  MDiagnosticsLocation::RegisterCodeWord(nullptr);
  // Post takes a kind index: 1 is a root error, whose first value is the id of the code word, and
  // 3 is a dismissed error, whose id 0 has no name.
  Location().Post(1, static_cast<int32_t>(DiagnosticsIdOf(kCodeWord)), 12);
  Location().Post(3, 0, 13);
  const auto lines = Dumped();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("% Root_error NotConnected in_class MTracedClass at TracedFunction", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("% Dismissed_error (unknown) in_class MTracedClass", 0), 0u) << lines[2];
}

TEST(DiagnosticsHoldersTest, DumpToFileGoesToTheLogsFolder) {
  const test_support::TempRoot root;
  ASSERT_TRUE(root.Made());
  const std::string rootPath = root.Path().string();
  const bool written = GetDiagnosticsLogger()->DumpToFile();
  EXPECT_TRUE(written);
  // A true result does not tell where the dump went, so the file is looked for below the temporary
  // root.
  EXPECT_EQ(access((rootPath + "/data/Zelto/Logs/DebugDump.log").c_str(), R_OK), 0);
}

}  // namespace
