// The class table's registrations (flags, suspend, resume, revoke) and the server
// process's lock count.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Platform/Com/ComClassTable.h"
#include "Platform/Com/ComServerProcess.h"
#include "tests/support/TestDispatch.h"

namespace {

using test_support::TestDispatch;

constexpr CLSID kTableClass{0xC1A55001, 0x7A01, 0x4B02, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
constexpr CLSID kOtherClass{0xC1A55002, 0x7A01, 0x4B02, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
constexpr char16_t kTableProgId[] = u"Zelto.Localiser.Ocmm.Driver.1";

// QueryInterface takes the caller's reference and Release gives back the one from Make. If the
// interface is refused, that Release drops the last reference, so the count of live objects
// returns to 0.
HRESULT MakeDispatch(const IID& iid, void** out) {
  TestDispatch* object = TestDispatch::Make();
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

// Both ways a client names a class; each object made is let go at once.
struct Creations {
  HRESULT byClsid;
  HRESULT byProgId;
};

Creations CreateBothWays() {
  Creations result{};
  IDispatch* object = nullptr;
  result.byClsid = CoCreateInstance(kTableClass, nullptr, CLSCTX_ALL, IidOf<IDispatch>(), reinterpret_cast<void**>(&object));
  if (object != nullptr) object->Release();
  // Cleared so that a failed second creation cannot lead to releasing the first object again.
  object = nullptr;
  // The name is in lower case while the class is registered in mixed case, so success here also
  // shows that the lookup ignores case.
  result.byProgId = CoCreateInstanceByProgID(u"zelto.localiser.ocmm.driver.1", CLSCTX_INPROC_SERVER, IidOf<IDispatch>(),
                                             reinterpret_cast<void**>(&object));
  if (object != nullptr) object->Release();
  return result;
}

struct Row {
  const char* name;
  uint32_t flags;
  bool suspendAfterRegistering;
  HRESULT beforeResume;
  HRESULT afterResume;
};

// Suspension is answered before creatability: the last row gives REGDB_E_CLASSNOTREG while
// suspended and CLASS_E_CLASSNOTAVAILABLE only once resumed.
constexpr Row kRows[] = {
    {"active", REGCLS_MULTIPLEUSE, false, S_OK, S_OK},
    {"registered suspended", REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, false, REGDB_E_CLASSNOTREG, S_OK},
    {"suspended after registering", REGCLS_MULTIPLEUSE, true, REGDB_E_CLASSNOTREG, S_OK},
    {"not creatable", kComClassNotCreatable, false, CLASS_E_CLASSNOTAVAILABLE, CLASS_E_CLASSNOTAVAILABLE},
    {"not creatable, suspended", kComClassNotCreatable | REGCLS_SUSPENDED, false, REGDB_E_CLASSNOTREG,
     CLASS_E_CLASSNOTAVAILABLE},
};

TEST(ComClassTable, CreationFollowsTheRegistrationUntilRevoked) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kTableClass, kTableProgId, MakeDispatch, row.flags, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    CLSID found{};
    // The name resolves in every row, suspended or not creatable: those states stop creation, not
    // the lookup.
    EXPECT_EQ(CLSIDFromProgID(kTableProgId, found), S_OK) << "a refused class is still known";
    EXPECT_EQ(found, kTableClass);
    if (row.suspendAfterRegistering) {
      EXPECT_EQ(CoSuspendClassObjects(), S_OK);
    }

    Creations before = CreateBothWays();
    EXPECT_EQ(before.byClsid, row.beforeResume);
    EXPECT_EQ(before.byProgId, row.beforeResume);
    // Called for rows that were not suspended too, where it must succeed and change nothing.
    EXPECT_EQ(CoResumeClassObjects(), S_OK);
    Creations after = CreateBothWays();
    EXPECT_EQ(after.byClsid, row.afterResume);
    EXPECT_EQ(after.byProgId, row.afterResume);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie is good for one revocation.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    Creations gone = CreateBothWays();
    EXPECT_EQ(gone.byClsid, REGDB_E_CLASSNOTREG);
    // Once revoked, the name itself no longer resolves, so this way fails earlier and with another
    // code than creation by CLSID.
    EXPECT_EQ(gone.byProgId, CO_E_CLASSSTRING);
    EXPECT_EQ(TestDispatch::Live(), 0);
  }
}

TEST(ComClassTable, RegistrationRefusesWhatItCannotServe) {
  // Starts at a value other than 0, so the check below shows that a refused registration clears
  // the cookie.
  uint32_t cookie = 7;
  EXPECT_EQ(CoRegisterClassObject(kTableClass, u"", MakeDispatch, REGCLS_MULTIPLEUSE, nullptr), E_POINTER);
  EXPECT_EQ(CoRegisterClassObject(kTableClass, u"", MakeDispatch, 0x8, &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(CoRegisterClassObject(kTableClass, u"", nullptr, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);

  uint32_t first = 0;
  ASSERT_EQ(CoRegisterClassObject(kTableClass, kTableProgId, MakeDispatch, REGCLS_MULTIPLEUSE, &first), S_OK);
  // One registration per CLSID: another ProgID does not make it a different class.
  EXPECT_EQ(CoRegisterClassObject(kTableClass, u"Other.1", MakeDispatch, REGCLS_MULTIPLEUSE, &cookie), CO_E_OBJISREG);
  EXPECT_EQ(CreateBothWays().byProgId, S_OK) << "the first registration stays";
  uint32_t second = 0;
  // A null factory, refused above for a creatable class, is accepted here because this class is
  // not to be created.
  ASSERT_EQ(CoRegisterClassObject(kOtherClass, u"", nullptr, kComClassNotCreatable, &second), S_OK);
  EXPECT_NE(first, second);

  // A non-null start value, so that the null below must have been written by the refused call.
  void* out = reinterpret_cast<void*>(1);
  TestDispatch* outer = TestDispatch::Make();
  EXPECT_EQ(CoCreateInstance(kTableClass, outer, CLSCTX_ALL, IidOf<IUnknown>(), &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  outer->Release();
  EXPECT_EQ(CoCreateInstanceByProgID(u"No.Such.Class", CLSCTX_ALL, IidOf<IUnknown>(), &out), CO_E_CLASSSTRING);
  EXPECT_EQ(CoCreateInstanceByProgID(kTableProgId, CLSCTX_ALL, IidOf<IUnknown>(), nullptr), E_POINTER);

  // Revoking by identifier removes a class however it was registered.
  RevokeComClass(kTableClass);
  EXPECT_EQ(CoRevokeClassObject(first), E_INVALIDARG);
  // Revoking the first class by identifier left the other one and its cookie alone.
  EXPECT_EQ(CoRevokeClassObject(second), S_OK);
  EXPECT_EQ(CoRevokeClassObject(0), E_INVALIDARG);
  EXPECT_EQ(TestDispatch::Live(), 0);
}

// The outer factory creates the other class from inside its own creation, on the same thread. A
// table that held a non-recursive lock while calling a factory would deadlock here.
TEST(ComClassTable, AFactoryMayUseTheTable) {
  RegisterComClass(kOtherClass, u"", MakeDispatch);
  uint32_t cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(
                kTableClass, u"", [](const IID& iid, void** out) { return CoCreateInstance(kOtherClass, nullptr, CLSCTX_ALL, iid, out); },
                REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  // Only the CLSID way is checked, as this class is registered without a ProgID.
  EXPECT_EQ(CreateBothWays().byClsid, S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  RevokeComClass(kOtherClass);
  EXPECT_EQ(TestDispatch::Live(), 0);
}

// A factory that throws is the last thing between a failing class and the client, who
// knows only HRESULTs: nothing may leave CoCreateInstance but one.
TEST(ComClassTable, AFactoryThatThrowsAnswersAFailure) {
  struct Case {
    const char* name;
    void (*raise)();
    HRESULT expected;
  };
  // Only std::bad_alloc has a code of its own. A system_error, and even a thrown int that is no
  // std::exception, become E_UNEXPECTED.
  const Case cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"no descriptor", [] { throw std::system_error(EMFILE, std::generic_category(), "eventfd"); }, E_UNEXPECTED},
      {"anything else", [] { throw 42; }, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterComClass(kTableClass, kTableProgId, [&c](const IID&, void** out) -> HRESULT {
      // What the factory left in `out` before it threw never reaches the caller.
      *out = reinterpret_cast<void*>(1);
      c.raise();
      return S_OK;
    });
    // CreateBothWays releases whatever pointer it gets back, so the factory's bogus address would
    // crash it if it got through.
    const Creations made = CreateBothWays();
    EXPECT_EQ(made.byClsid, c.expected);
    EXPECT_EQ(made.byProgId, c.expected);
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(kTableClass, nullptr, CLSCTX_ALL, IidOf<IUnknown>(), &out), c.expected);
    EXPECT_EQ(out, nullptr);
    RevokeComClass(kTableClass);
  }
  EXPECT_EQ(TestDispatch::Live(), 0);
}

// ---- the server process's lock ----

class ServerProcessLock : public ::testing::Test {
 protected:
  // The lock count belongs to the whole process, so a lock left over from another test would shift
  // every count expected below; the fixture insists on starting from 0.
  void SetUp() override {
    ASSERT_EQ(ServerProcessLockCount(), 0u);
    SetServerProcessShutdownEvent(&m_shutdown);
  }
  // The event is registered by address and dies with the fixture, so it is withdrawn first.
  void TearDown() override { SetServerProcessShutdownEvent(nullptr); }
  // Whether the event was set since the last look.
  bool ShutdownSet() {
    // A wait of 0 only looks. The event is manual-reset and would stay set, so it is reset here
    // for the next look to report only what came after.
    const bool set = m_shutdown.Wait(0);
    m_shutdown.Reset();
    return set;
  }

  Platform::Event m_shutdown{Platform::Event::Mode::ManualReset};
};

TEST_F(ServerProcessLock, EachReturnToZeroSetsTheEventOnce) {
  EXPECT_EQ(CoAddRefServerProcess(), 1u);
  EXPECT_EQ(CoAddRefServerProcess(), 2u);
  EXPECT_EQ(CoReleaseServerProcess(), 1u);
  EXPECT_FALSE(ShutdownSet());
  EXPECT_EQ(CoReleaseServerProcess(), 0u);
  EXPECT_TRUE(ShutdownSet());
  // A release too many neither wraps the count nor sets the event again.
  EXPECT_EQ(CoReleaseServerProcess(), 0u);
  EXPECT_EQ(ServerProcessLockCount(), 0u);
  EXPECT_FALSE(ShutdownSet());
  // The next client that comes and goes ends the process again.
  EXPECT_EQ(CoAddRefServerProcess(), 1u);
  EXPECT_EQ(CoReleaseServerProcess(), 0u);
  EXPECT_TRUE(ShutdownSet());
  // Without a module nothing is told.
  SetServerProcessShutdownEvent(nullptr);
  // The count goes on working with no event registered; only the signal is missing.
  EXPECT_EQ(CoAddRefServerProcess(), 1u);
  EXPECT_EQ(CoReleaseServerProcess(), 0u);
  EXPECT_FALSE(ShutdownSet());
}

TEST_F(ServerProcessLock, ConcurrentObjectsAboveZeroNeverEndTheProcess) {
  // This lock is held throughout. Each of the four threads adds at most one more, so the count
  // moves between 1 and 5 and cannot touch 0 until the release after the joins.
  EXPECT_EQ(CoAddRefServerProcess(), 1u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        (void)CoAddRefServerProcess();
        (void)CoReleaseServerProcess();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(ShutdownSet());
  EXPECT_EQ(CoReleaseServerProcess(), 0u);
  EXPECT_TRUE(ShutdownSet());
}

}  // namespace
