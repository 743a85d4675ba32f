// Allocation failures while building errors and chains. This file replaces the global
// allocation functions of the test program; they fail only when a test arms them, and
// only on the calling thread, so the test framework itself is never affected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MLocale.h"
#include "tests/support/DynamicType.h"

namespace {

// Allocations still to succeed before one fails; negative when disarmed.
thread_local long t_allocationsBeforeFailure = -1;
// Records that an armed failure struck, because the code under test may absorb it without raising.
// Allocate only sets it, so each test clears it before arming.
thread_local bool t_failed = false;

// Counts down while armed: with 2, two allocations succeed and the third throws.
void* Allocate(std::size_t size) {
  if (t_allocationsBeforeFailure >= 0) {
    if (t_allocationsBeforeFailure == 0) {
      // Disarms before throwing, so exactly one allocation fails and the handling of that failure
      // has memory again.
      t_allocationsBeforeFailure = -1;
      t_failed = true;
      throw std::bad_alloc();
    }
    --t_allocationsBeforeFailure;
  }
  // malloc may return null for size 0, while operator new must return a valid pointer, hence the
  // single byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
  // Nothing may leave a noexcept function, so an armed failure and a real shortage both become
  // null here.
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// These forms are replaced together: every block they hand out comes from malloc, so each matching
// delete has to use free.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// Runs `operation` once for every allocation it makes, failing that allocation, and
// hands each outcome to `check`. Stops when a run completes without a failure.
template <class Operation, class Check>
void ForEachFailingAllocation(Operation operation, Check check) {
  // An operation with three allocations runs four times: failAt 0 to 2 hit one each, and 3 lets it
  // complete. The limit ends the loop if no run ever completes.
  for (long failAt = 0; failAt < 10000; ++failAt) {
    t_failed = false;
    t_allocationsBeforeFailure = failAt;
    MException result;
    bool raised = false;
    try {
      operation();
    } catch (const MException& e) {
      raised = true;
      // Must come before the copy below. If the operation raised without reaching the armed
      // allocation, the countdown is still running and could strike while the chain is copied.
      t_allocationsBeforeFailure = -1;
      result = e;
    } catch (const std::exception& other) {
      t_allocationsBeforeFailure = -1;
      ADD_FAILURE() << typeid(other).name() << " escaped instead of an MException at allocation " << failAt;
      return;
    }
    t_allocationsBeforeFailure = -1;
    const bool failed = t_failed;
    SCOPED_TRACE(::testing::Message() << "failing allocation " << failAt);
    // Also called for the final clean run, with failed false, so check has to handle both
    // outcomes.
    check(raised, failed, result);
    if (!failed) return;
  }
  ADD_FAILURE() << "the operation never completed";
}

bool EndsWithOutOfMemory(const MException& e) {
  const MError* last = e.GetError(e.GetErrorCount() - 1);
  // Compares the exact type, so an error class derived from MErrorOutOfMemory would not count.
  return last != nullptr && test_support::DynamicType(*last) == typeid(MErrorOutOfMemory);
}

// Built outside the armed region: only the error's own allocations are under test.
const MString& LongValue() {
  static const MString value(u"a rather long file name that does not fit in place.txt");
  return value;
}

void RaiseWithParameters() {
  static MDiagnosticsLocation location("MOutOfMemoryTest", "RaiseWithParameters");
  location.SetLine(__LINE__);
  MError error;
  location.MakeRootError(error, u"SomethingFailed");
  error.AddParameter(u"winErrorCode", 5);
  error.AddParameter(u"hr", 0x80004005u, true);
  error.AddParameter(u"fileName", LongValue());
  location.Raise(error);
}

TEST(OutOfMemory, RaisingAnErrorYieldsTheErrorOrAnOutOfMemoryChain) {
  // Builds the static text now; otherwise the first armed run would count its allocation as part
  // of raising the error.
  LongValue();
  ForEachFailingAllocation(RaiseWithParameters, [](bool raised, bool failed, const MException& e) {
    ASSERT_TRUE(raised);
    // After a failure two outcomes are accepted: a chain holding just the out-of-memory error, or
    // the complete error when the failure was absorbed. A clean run must give the complete error.
    if (failed && EndsWithOutOfMemory(e)) {
      EXPECT_EQ(e.GetErrorCount(), 1);
      EXPECT_EQ(e.GetError(0)->GetDescription(), MString(u"Out of memory"));
      return;
    }
    ASSERT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(e.GetError(0)->GetCode(), MString(u"MOutOfMemoryTest.RaiseWithParameters:SomethingFailed"));
    // An error that arrives must carry all three parameters; losing one silently is not accepted.
    EXPECT_EQ(e.GetError(0)->GetParameters().size(), 3u);
  });
}

TEST(OutOfMemory, CascadingKeepsTheCaughtChain) {
  static MDiagnosticsLocation location("MOutOfMemoryTest", "Cascade");
  // The caught chain and the outer error are built before arming, so only the allocations of
  // RaiseCascade are made to fail.
  MException caught(MErrorFileRead(u"MTextFile.ReadString:FileBad"));
  caught.Add(MError(u"A rather long code text of an intermediate error.Function:Word"));
  MError error;
  location.MakeCascadeError(error, u"Outer");
  error.AddParameter(u"name", MString(u"a parameter value long enough to need the heap"));

  ForEachFailingAllocation([&] { location.RaiseCascade(caught, error); },
                           [&](bool raised, bool failed, const MException& e) {
                             ASSERT_TRUE(raised);
                             // Two caught errors plus one more, in failed and clean runs alike:
                             // the last is either the outer error or the out-of-memory error in
                             // its place.
                             ASSERT_EQ(e.GetErrorCount(), 3);
                             EXPECT_EQ(test_support::DynamicType(*e.GetError(0)), typeid(MErrorFileRead));
                             EXPECT_EQ(e.GetError(1)->GetCode(), caught.GetError(1)->GetCode());
                             // Stricter than the test above: any failed allocation must show as an
                             // out-of-memory error at the end.
                             if (failed) {
                               EXPECT_TRUE(EndsWithOutOfMemory(e));
                             } else {
                               EXPECT_EQ(e.GetError(2)->GetCode(), MString(u"MOutOfMemoryTest.Cascade:Outer"));
                             }
                           });
  // None of the runs may have changed the chain that was passed in.
  EXPECT_EQ(caught.GetErrorCount(), 2);
}

TEST(OutOfMemory, BuildingAnErrorRaisesOutOfMemory) {
  LongValue();
  ForEachFailingAllocation(
      [] {
        // The long texts make the code and the parameter names need the heap, which gives the loop
        // more places to fail.
        MError error(MError::MakeCode("A class name long enough for the heap", "Function", u"Word"));
        error.AddParameter(u"a parameter name long enough for the heap", LongValue());
        error.AddParameter(u"second parameter name long enough for the heap", 12345);
        // Throws in the clean run too, so raised is expected every time.
        throw MException(error);
      },
      [](bool raised, bool failed, const MException& e) {
        ASSERT_TRUE(raised);
        if (failed && EndsWithOutOfMemory(e)) {
          EXPECT_EQ(e.GetErrorCount(), 1);
        } else {
          ASSERT_EQ(e.GetErrorCount(), 1);
          EXPECT_EQ(e.GetError(0)->GetParameters().size(), 2u);
        }
      });
}

TEST(OutOfMemory, FailedParameterLeavesTheErrorAsItWas) {
  MError error(u"C");
  error.AddParameter(u"kept", MString(u"1"));
  // Zero fails the very next allocation, and the long parameter name makes sure there is one.
  t_allocationsBeforeFailure = 0;
  EXPECT_THROW(error.AddParameter(u"a parameter name long enough for the heap", MString(u"x")), MException);
  // Needed in case no allocation was made: the armed failure would then strike in the assertions
  // below.
  t_allocationsBeforeFailure = -1;
  ASSERT_EQ(error.GetParameters().size(), 1u);
  EXPECT_EQ(error.GetParameters().begin()->first, MString(u"kept"));
}

TEST(OutOfMemory, ParsingALongNumberWithoutMemoryConvertsNothingAndRaisesNothing) {
  // Longer than any number text the conversion can handle without the heap.
  const MString text(MString(std::u16string(200, u'0')) + u"1.5");
  // A value that neither outcome produces, so the 0.0 expected below must have been written by the
  // failed conversion.
  double value = 99.0;
  t_failed = false;
  t_allocationsBeforeFailure = 0;
  bool accepted = true;
  EXPECT_NO_THROW(accepted = MLocale::GetCLocale().ParseDouble(text, &value));
  // Saved before the assertions. Requiring it to be true proves that the conversion really asked
  // for memory; otherwise this case would test nothing.
  const bool failed = t_failed;
  t_allocationsBeforeFailure = -1;
  ASSERT_TRUE(failed);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(value, 0.0);

  // The same text converts once memory is available, so the refusal above was due to the failed
  // allocation alone.
  EXPECT_TRUE(MLocale::GetCLocale().ParseDouble(text, &value));
  EXPECT_EQ(value, 1.5);
}

TEST(OutOfMemory, FailedAddLeavesTheChainAsItWas) {
  MException chain(MError(u"Root"));
  const MError added(u"A code text long enough to need memory of its own");
  // Moves the failure one allocation further each round. Once failAt exceeds what Add needs, the
  // call succeeds and the chain grows, so the count is taken anew every time.
  for (long failAt = 0; failAt < 4; ++failAt) {
    const int32_t before = chain.GetErrorCount();
    t_allocationsBeforeFailure = failAt;
    bool threw = false;
    try {
      chain.Add(added);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    t_allocationsBeforeFailure = -1;
    EXPECT_EQ(chain.GetErrorCount(), threw ? before : before + 1);
    EXPECT_EQ(chain.GetError(0)->GetCode(), MString(u"Root"));
  }
}

}  // namespace
