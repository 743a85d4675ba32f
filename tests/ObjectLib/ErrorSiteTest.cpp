// Recording object-library errors at their sites: chain entries with the registered
// texts, and the one shape of the trace events that traced sites post.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "BasicLib/KLogger.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"
#include "ObjectLib/KErrorSite.h"
#include "tests/ObjectLib/AllocationProbe.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Events.h"

namespace {

using test_support::ErrorChain;
using test_support::ErrorEntries;

constexpr char kNotifyText[] = "KAnyObject::Notify() Error \n\t (KANYOBJECT_ERROR_NOTIFY)";

TEST(ErrorSite, RootErrorRestartsTheChainAndAppendedErrorsFollowIt) {
  test_support::SeedErrorChain();
  // The call returns the code it was given, so a function can record an error and return it in one
  // statement. It also drops the seeded entry, which is missing from the chain below.
  EXPECT_EQ(KSetRootError(1), 1);
  EXPECT_EQ(KSetError(1001), 1001);
  EXPECT_EQ(KSetError(90002), 90002);  // a code without a text
  EXPECT_EQ(ErrorChain(), (ErrorEntries{{1, "Not (yet) Implemented (VELA_NOT_IMPLEMENTED)"},
                                        {1001, kNotifyText},
                                        {90002, "Undocumented error code"}}));
}

TEST(ErrorSite, UntracedSitesPostNothing) {
  test_support::DumpText();  // empties the ring
  KSetRootError(1);
  KSetError(1001);
  // The index word reads 1 for an emptied ring; one posted event moves it to 3, as the traced test
  // below shows.
  EXPECT_EQ(KLogger::Instance()->IndexWord(), 1u);
}

// The registered texts are long; copying them onto a chain whose slots are still empty
// would allocate for each entry.
TEST(ErrorSite, RaisingOntoAFreshChainAllocatesNothing) {
  // A new thread starts with a chain that earlier tests have not filled, so its slots are still
  // empty.
  std::thread([] {
    // Both instances are fetched before the probe starts, so that creating them is not counted as
    // part of raising an error.
    KErrorHandler::GetInstance();
    KErrorMap::GetInstance();
    std::size_t allocations = 0;
    {
      AllocationProbe probe(1);
      KSetRootError(1);
      KSetError(1001);
      KSetError(90002);
      // The count is copied out and checked after the probe has ended, since the checks and the
      // chain copy may allocate themselves.
      allocations = probe.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(ErrorChain(), (ErrorEntries{{1, "Not (yet) Implemented (VELA_NOT_IMPLEMENTED)"},
                                          {1001, kNotifyText},
                                          {90002, "Undocumented error code"}}));
  }).join();
}

// One traced call with the event kind and the chain it must leave behind.
struct TracedRow {
  const char* name;
  std::function<void(const void* object)> site;
  int32_t kind;
  ErrorEntries chain;  // after the seeded chain
};

TEST(ErrorSite, TracedSitesPostKindCodeClassAndLineWithTheObject) {
  // The three kinds differ in what they do to the chain: a root error replaces the seed, an
  // appended one follows it, and a dismissed one posts its event but leaves the chain alone.
  const TracedRow rows[] = {
      {"root", [](const void* o) { KSetRootErrorTraced(1001, 11, 4321, o); }, -105,
       {{1001, kNotifyText}}},
      {"appended", [](const void* o) { KSetErrorTraced(1001, 11, 4321, o); }, -104,
       {{424242, "seed"}, {1001, kNotifyText}}},
      {"dismissed", [](const void* o) { KTraceDismissedError(1001, 11, 4321, o); }, -103,
       {{424242, "seed"}}},
  };
  const int object = 0;
  for (const TracedRow& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::SeedErrorChain();
    // Emptying the ring makes this row's event the one at index 0.
    test_support::DumpText();
    row.site(&object);
    ASSERT_EQ(KLogger::Instance()->IndexWord(), 3u);
    const KLoggerEvent event = KLogger::Instance()->ReadEvent(0);
    EXPECT_EQ(event.kind, row.kind);
    EXPECT_EQ(event.a, 1001);
    EXPECT_EQ(event.b, 0);
    // The class argument 11 arrives as 1100, a hundred times its value.
    EXPECT_EQ(event.c, 1100);
    EXPECT_EQ(event.d, 4321);
    const uint64_t address = event.object;
    // The event carries the object's address, not its content, so a plain int serves as the
    // object.
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(&object));
    EXPECT_EQ(ErrorChain(), row.chain);
  }
}

}  // namespace
