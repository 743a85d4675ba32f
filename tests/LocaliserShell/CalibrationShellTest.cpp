// The calibration handle: the driver object's side and the handle's side, over a
// driver object and a handle class made for these tests only.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "LocaliserShell/CalibrationShell.h"
#include "LocaliserShell/DriverEventSender.h"
#include "tests/LocaliserShell/TestIdentity.h"
#include "tests/support/Exceptions.h"

namespace {

using shell_test::kIdentity;

// Declared ahead because the driver-side interface below takes pointers to it.
class ITestCalibrationHandle;

// The driver object's side. Each call on behalf of a handle carries that handle, so the driver can
// tell which one is asking. The protected destructor keeps callers from deleting through the
// interface; lifetime goes by Release.
class ITestCalibration : public IUnknown {
 public:
  static constexpr IID kIid = shell_test::kCalibrationIid;
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  virtual HRESULT AcquireHandle(ITestCalibrationHandle* handle) = 0;
  virtual HRESULT ReleaseHandle(ITestCalibrationHandle* handle) = 0;
  virtual HRESULT IsActive(ITestCalibrationHandle* handle, VARIANT_BOOL* active) = 0;

 protected:
  ~ITestCalibration() = default;
};

// The client's side. AcquireHandle and ReleaseHandle take no argument here, because the
// implementation passes itself on to the driver object it is bound to.
class ITestCalibrationHandle : public IUnknown {
 public:
  static constexpr IID kIid = shell_test::kHandleIid;
  virtual HRESULT AcquireHandle() = 0;
  virtual HRESULT ReleaseHandle() = 0;
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;

 protected:
  ~ITestCalibrationHandle() = default;
};

// The handle class: every method is the core's.
class TestHandle final : public ITestCalibrationHandle,
                         public ILocaliserCalibrationHandle,
                         public ICalibrationHandleIdentity {
 public:
  // Number of TestHandle objects in existence, raised by the constructor and lowered by the
  // destructor. Tests compare it before and after a failed creation to show that no handle was
  // left behind.
  static std::atomic<int>& Live() {
    static std::atomic<int> live{0};
    return live;
  }
  TestHandle() { ++Live(); }

  // The factory in TestDriver hands this core to the shell together with the object; one test also
  // calls SetDriver on it directly.
  CalibrationHandleCore& Core() { return m_core; }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through one fixed base. COM compares IUnknown pointers to decide
    // whether two interfaces belong to one object, so every query for it has to give the same
    // address.
    if (iid == IidOf<IUnknown>() || iid == IidOf<ITestCalibrationHandle>()) {
      *out = static_cast<ITestCalibrationHandle*>(this);
    } else if (iid == IidOf<ILocaliserCalibrationHandle>()) {
      *out = static_cast<ILocaliserCalibrationHandle*>(this);
    } else if (iid == IidOf<ICalibrationHandleIdentity>()) {
      *out = static_cast<ICalibrationHandleIdentity*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The reference belongs to the caller and is taken only once an interface was found. A refused
    // query leaves a null output and an unchanged count.
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  uint32_t Release() override {
    // The count is kept in a local because m_refs is gone once the object has deleted itself.
    const uint32_t left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
  }

  HRESULT AcquireHandle() override {
    // The core supplies the bound driver object as a plain IUnknown. The downcast is unchecked, so
    // that pointer must be the IUnknown of the object's ITestCalibration base, not of another of
    // its interfaces.
    return m_core.AcquireHandle([this](IUnknown* c) { return static_cast<ITestCalibration*>(c)->AcquireHandle(this); });
  }
  HRESULT ReleaseHandle() override {
    return m_core.ReleaseHandle([this](IUnknown* c) { return static_cast<ITestCalibration*>(c)->ReleaseHandle(this); });
  }
  HRESULT GetProperties(BSTR* descriptionXml) override {
    return m_core.GetProperties(descriptionXml, [](IUnknown* c, BSTR* out) {
      return static_cast<ITestCalibration*>(c)->GetProperties(out);
    });
  }
  HRESULT IsValid(int32_t* valid) override { return m_core.IsValid(valid); }
  HRESULT IsActive(int32_t* active) override {
    // Two kinds of truth value meet here: the driver answers in a VARIANT_BOOL, whose true is -1,
    // while the caller's int32_t is expected to become 1.
    return m_core.IsActive(active, [this](IUnknown* c, VARIANT_BOOL* out) {
      return static_cast<ITestCalibration*>(c)->IsActive(this, out);
    });
  }
  // The caller's pointer is dropped rather than passed on, so its value stays untouched; a test
  // sets 77 and still finds 77 afterwards.
  HRESULT GetLocaliserState(int32_t*) override { return m_core.GetLocaliserState(); }
  uint64_t HandleIdentity() override { return m_core.Identity(); }

 private:
  // Private, so that a handle can't live on the stack or be deleted from outside; Release is the
  // way it ends.
  ~TestHandle() { --Live(); }

  ComRefCount m_refs;
  // The core receives a pointer to this object while it is still being constructed. Because m_refs
  // is declared first, the reference count already exists by then.
  CalibrationHandleCore m_core{kIdentity, static_cast<ITestCalibrationHandle*>(this)};
};

class RecordingRecoverable : public IRecoverableErrorHandler {
 public:
  // The error is copied, so it outlives the call. It is stored before the count rises, both under
  // the mutex: a reader that sees the new count and then locks finds the error stored.
  void OnBenignAsynchronousError(const MException& error) override {
    std::lock_guard<std::mutex> lock(mutex);
    last = error;
    ++calls;
  }
  std::atomic<int> calls{0};
  std::mutex mutex;
  MException last;
};

// A driver object with a driver of localiser states behind it: Block takes Idle to
// Busy, Unblock Busy to Idle.
class TestDriver final : public ITestCalibration, public IConnectionPointContainer, public ISupportErrorInfo {
 public:
  TestDriver() = default;

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IidOf<IUnknown>() || iid == IidOf<ITestCalibration>()) {
      *out = static_cast<ITestCalibration*>(this);
    } else if (iid == IidOf<IConnectionPointContainer>()) {
      *out = static_cast<IConnectionPointContainer*>(this);
    } else if (iid == IidOf<ISupportErrorInfo>()) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  // Reaching zero deletes nothing, since the driver is a plain member of the test fixture. The
  // count serves to show whether handles have let go: with none bound, tests expect 1.
  uint32_t Release() override { return m_refs.Decrement(); }
  uint32_t References() const { return m_refs.Get(); }

  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == kIdentity.errorInfoIid ? S_OK : S_FALSE;
  }

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override { return m_points.Find(iid, point); }

  HRESULT GetProperties(BSTR* descriptionXml) override {
    *descriptionXml = SysAllocString(u"<Properties/>");
    // The allocated string now belongs to the caller, which must free it; the test receives it in
    // a ComBstr.
    return S_OK;
  }
  HRESULT AcquireHandle(ITestCalibrationHandle* handle) override {
    // The shell keeps track of which handle holds the driver, and Block decides by state whether
    // the driver can be taken. Status 0 means success; other values become coded errors.
    return m_shell.AcquireHandle(handle, [this] { return Block(); });
  }
  HRESULT ReleaseHandle(ITestCalibrationHandle* handle) override {
    return m_shell.ReleaseHandle(handle, [this] { return Unblock(); });
  }
  HRESULT IsActive(ITestCalibrationHandle* handle, VARIANT_BOOL* active) override {
    // Being the recorded holder is not enough: the driver must also be Busy at this moment, so a
    // driver that left Busy by itself makes the answer false.
    return m_shell.IsActive(handle, active, [this] { return State() == kLocaliserBusy; });
  }

  // `raise`, when given, throws from the factory once the handle is made.
  HRESULT CreateCalibrationHandle(IUnknown** handle, HRESULT factoryResult = S_OK, void (*raise)() = nullptr) {
    return m_shell.CreateHandle(
        static_cast<ITestCalibration*>(this), handle,
        [factoryResult, raise](NewCalibrationHandle& made) {
          // A failing result returns before anything is allocated, which leaves the shell no
          // object to bind or free.
          if (FAILED(factoryResult)) return factoryResult;
          auto* object = new TestHandle;
          // Attach takes over the reference the new object starts with instead of adding one; an
          // extra reference would keep the handle alive after its last client released it.
          made.object.Attach(static_cast<ITestCalibrationHandle*>(object));
          made.core = &object->Core();
          // Thrown only after the object and core are stored in made, so the test covers the
          // harder case, where a finished handle has to be destroyed while the exception unwinds.
          if (raise != nullptr) raise();
          return S_OK;
        },
        [this] { return State() == kLocaliserDisconnected; }, &recoverable);
  }

  int32_t State() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
  }
  // As the driver does: the new state, then the event.
  void MoveTo(int32_t state) {
    {
      // The lock ends before the event is sent. The mutex is not recursive, so a listener that
      // asked for State() during the event would otherwise block on its own thread.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_state = state;
    }
    m_sender.SendStateChange(static_cast<uint32_t>(state));
  }
  // Tests and changes the state under one lock, so of two threads calling at once one gets 0. From
  // Idle it returns 0 and leaves Busy; called again it returns 1, reported as DriverBusy; from
  // Running it returns 2, reported as Forbidden.
  uint32_t Block() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts attempts, refused ones included, and not successful blocks.
    ++blocks;
    if (m_state == kLocaliserBusy) return 1;
    if (m_state != kLocaliserIdle) return 2;
    m_state = kLocaliserBusy;
    return 0;
  }
  // Leaves Busy for Idle, and answers 2 from any other state without changing it. The call is
  // counted first, so tests can prove that a release by a non-holder never got this far.
  uint32_t Unblock() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++unblocks;
    if (m_state != kLocaliserBusy) return 2;
    m_state = kLocaliserIdle;
    return 0;
  }

  // Lets tests call the shell with status functions of their own, bypassing Block, Unblock and the
  // driver state.
  DriverCalibrationShell& Shell() { return m_shell; }
  RecordingRecoverable recoverable;
  int blocks = 0;
  int unblocks = 0;

 private:
  ComRefCount m_refs;
  // Guards m_state and the changes to both counters.
  std::mutex m_mutex;
  int32_t m_state = kLocaliserIdle;
  ShellConnectionPoints m_points{static_cast<ITestCalibration*>(this)};
  // Built from the sinks of m_points, so it must stay declared after it: members are initialised
  // in declaration order.
  LocaliserEventSender m_sender{kIdentity, m_points.EventSinks()};
  DriverCalibrationShell m_shell{kIdentity, this};
};

// The description of the calling thread's error information, and its GUID.
std::u16string TakeErrorDescription(GUID* guid = nullptr) {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo also clears the thread's error information. Each failure can therefore be read
  // once, and a second call without a new failure gives the placeholder text.
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK) return u"<none>";
  if (guid != nullptr) (void)info->GetGUID(guid);
  ComBstr description;
  (void)info->GetDescription(description.ReleaseAndGetAddressOf());
  return std::u16string(description.View());
}

// A substring match, because one description holds the codes of several levels. Callers may also
// leave out the class prefix, as in ExecuteAcquireHandle:DriverBusy.
bool Mentions(const std::u16string& text, const char16_t* code) { return text.find(code) != std::u16string::npos; }

// Each test runs on a fresh driver. Handles are locals of the test body, so they are destroyed
// before the driver member they refer to.
class CalibrationShellTest : public testing::Test {
 protected:
  // Creates a handle as a client would: the driver gives an IUnknown, which is then queried for
  // the handle interface. A failure is recorded without stopping the test, and the returned
  // pointer is then empty.
  ComPtr<ITestCalibrationHandle> NewHandle() {
    ComPtr<IUnknown> object;
    EXPECT_EQ(m_driver.CreateCalibrationHandle(object.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ITestCalibrationHandle> handle;
    if (object) {
      EXPECT_EQ(object.As(handle), S_OK);
    }
    return handle;
  }
  static ComPtr<ILocaliserCalibrationHandle> Common(const ComPtr<ITestCalibrationHandle>& handle) {
    ComPtr<ILocaliserCalibrationHandle> common;
    EXPECT_EQ(handle.As(common), S_OK);
    return common;
  }
  static int32_t Valid(const ComPtr<ITestCalibrationHandle>& handle) {
    // Starting at -1 tells an output that was not written from a real 0 or 1.
    int32_t valid = -1;
    EXPECT_EQ(Common(handle)->IsValid(&valid), S_OK);
    return valid;
  }
  static int32_t Active(const ComPtr<ITestCalibrationHandle>& handle) {
    int32_t active = -1;
    EXPECT_EQ(Common(handle)->IsActive(&active), S_OK);
    return active;
  }

  TestDriver m_driver;
};

TEST_F(CalibrationShellTest, FirstAcquiresSecondIsBusyUntilTheFirstReleases) {
  ComPtr<ITestCalibrationHandle> first = NewHandle();
  ComPtr<ITestCalibrationHandle> second = NewHandle();
  EXPECT_EQ(Active(first), 0) << "never acquired";

  ASSERT_EQ(first->AcquireHandle(), S_OK);
  EXPECT_EQ(m_driver.State(), kLocaliserBusy);
  EXPECT_EQ(Active(first), 1);
  EXPECT_EQ(Active(second), 0);

  EXPECT_EQ(second->AcquireHandle(), E_FAIL);
  GUID guid{};
  const std::u16string description = TakeErrorDescription(&guid);
  // One description carries the whole cascade: the driver's reason, and in the next check the
  // handle method that failed because of it.
  EXPECT_TRUE(Mentions(description, u"CCoMTestDriver.ExecuteAcquireHandle:DriverBusy")) << std::string(description.begin(), description.end());
  EXPECT_TRUE(Mentions(description, u"CCoMTestCalibrationHandle.AcquireHandle:AcquireHandle"));
  EXPECT_EQ(guid, IidOf<ILocaliserCalibrationHandle>());
  EXPECT_EQ(Active(first), 1) << "the first keeps the block";

  // A release by a non-holder succeeds without reaching Unblock, so a client may release without
  // first asking whether it holds the driver.
  EXPECT_EQ(second->ReleaseHandle(), S_OK) << "not the holder: no effect";
  EXPECT_EQ(m_driver.State(), kLocaliserBusy);
  EXPECT_EQ(m_driver.unblocks, 0);

  ASSERT_EQ(first->ReleaseHandle(), S_OK);
  EXPECT_EQ(m_driver.State(), kLocaliserIdle);
  ASSERT_EQ(second->AcquireHandle(), S_OK);
  EXPECT_EQ(Active(second), 1);
  EXPECT_EQ(Active(first), 0);
  EXPECT_EQ(second->ReleaseHandle(), S_OK);
}

TEST_F(CalibrationShellTest, AcquireFailuresByDriverStatus) {
  struct Row {
    int32_t state;
    const char16_t* code;
  };
  const Row kRows[] = {{kLocaliserBusy, u"CCoMTestDriver.ExecuteAcquireHandle:DriverBusy"},
                       {kLocaliserRunning, u"CCoMTestDriver.ExecuteAcquireHandle:Forbidden"},
                       {kLocaliserError, u"CCoMTestDriver.ExecuteAcquireHandle:Forbidden"}};
  // One handle serves all rows, which also shows that a refused acquire leaves it bound and
  // inactive. None of the states is Disconnected, as that would unbind it.
  ComPtr<ITestCalibrationHandle> handle = NewHandle();
  for (const Row& row : kRows) {
    m_driver.MoveTo(row.state);
    EXPECT_EQ(handle->AcquireHandle(), E_FAIL);
    EXPECT_TRUE(Mentions(TakeErrorDescription(), row.code)) << row.state;
    EXPECT_EQ(Active(handle), 0);
  }
}

// Feeds status numbers straight to the shell. The same number can mean different things on the two
// paths: 1 is DriverBusy when acquiring but Unexpected when releasing, and 9 stands for a status
// without a code of its own.
TEST_F(CalibrationShellTest, DriverSideStatusKeysOfAcquireAndRelease) {
  ComPtr<ITestCalibrationHandle> handle = NewHandle();
  DriverCalibrationShell& shell = m_driver.Shell();
  struct Row {
    uint32_t status;
    const char16_t* acquireCode;
    const char16_t* releaseCode;
  };
  const Row kRows[] = {
      {1, u"ExecuteAcquireHandle:DriverBusy", u"ExecuteReleaseHandle:Unexpected"},
      {2, u"ExecuteAcquireHandle:Forbidden", u"ExecuteReleaseHandle:Forbidden"},
      {3, u"ExecuteAcquireHandle:InvalidArg", u"ExecuteReleaseHandle:InvalidArg"},
      {4, u"ExecuteAcquireHandle:BlockFailed", u"ExecuteReleaseHandle:UnblockFailed"},
      {9, u"ExecuteAcquireHandle:Unexpected", u"ExecuteReleaseHandle:Unexpected"},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(shell.AcquireHandle(handle.Get(), [&] { return row.status; }), E_FAIL);
    EXPECT_TRUE(Mentions(TakeErrorDescription(), row.acquireCode)) << row.status;
    // The failed acquire above made no holder, and a release by a non-holder would skip the status
    // function. This acquire with status 0 makes the handle the holder first.
    ASSERT_EQ(shell.AcquireHandle(handle.Get(), [] { return 0u; }), S_OK);
    EXPECT_EQ(shell.ReleaseHandle(handle.Get(), [&] { return row.status; }), E_FAIL);
    EXPECT_TRUE(Mentions(TakeErrorDescription(), row.releaseCode)) << row.status;
    EXPECT_EQ(shell.Holder(), 0u) << "cleared even when unblocking fails";
  }
  // A handle without identity is an invalid argument; Block is not run.
  bool blocked = false;
  // The driver object itself is passed as the handle. Its QueryInterface refuses
  // ICalibrationHandleIdentity, so no identity can be had from it.
  EXPECT_EQ(shell.AcquireHandle(static_cast<ITestCalibration*>(&m_driver), [&] { blocked = true; return 0u; }), E_FAIL);
  EXPECT_FALSE(blocked);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"ExecuteAcquireHandle:InvalidArg"));
}

TEST_F(CalibrationShellTest, ActiveOnlyWhileTheDriverIsBusy) {
  ComPtr<ITestCalibrationHandle> handle = NewHandle();
  ASSERT_EQ(handle->AcquireHandle(), S_OK);
  m_driver.MoveTo(kLocaliserIdle);  // the driver left Busy by itself
  EXPECT_EQ(Active(handle), 0);
  VARIANT_BOOL active = VARIANT_TRUE;
  // Called directly, the driver answers a null output with its own code; through the handle the
  // same mistake gives E_FAIL with a coded description.
  EXPECT_EQ(m_driver.IsActive(handle.Get(), nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(m_driver.IsActive(handle.Get(), &active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);
}

TEST_F(CalibrationShellTest, DisconnectingUnbindsEveryHandle) {
  ComPtr<ITestCalibrationHandle> first = NewHandle();
  ComPtr<ITestCalibrationHandle> second = NewHandle();
  ASSERT_EQ(first->AcquireHandle(), S_OK);
  // Taken while both handles are bound, to compare with the count after the disconnect.
  const uint32_t referencesBound = m_driver.References();
  m_driver.MoveTo(kLocaliserDisconnected);

  EXPECT_EQ(Valid(first), 0);
  EXPECT_EQ(Valid(second), 0);
  EXPECT_LT(m_driver.References(), referencesBound) << "the handles let go of the driver";

  int32_t out = 0;
  BSTR text = nullptr;
  const HRESULT acquire = first->AcquireHandle();
  EXPECT_EQ(acquire, E_FAIL);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"CCoMTestCalibrationHandle.AcquireHandle:HandleInvalid"));
  // Release still succeeds on an unbound handle, unlike the other calls here, so a client's
  // clean-up need not check for a disconnect first.
  EXPECT_EQ(first->ReleaseHandle(), S_OK);
  EXPECT_EQ(first->GetProperties(&text), E_FAIL);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"CCoMTestCalibrationHandle.GetProperties:HandleInvalid"));
  EXPECT_EQ(Common(first)->IsActive(&out), E_FAIL);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"CCoMTestCalibrationHandle.IsActive:HandleInvalid"));
}

TEST_F(CalibrationShellTest, HandleMethodsOnNullOutputsAndTheStateThatIsNeverImplemented) {
  ComPtr<ITestCalibrationHandle> handle = NewHandle();
  EXPECT_EQ(handle->GetProperties(nullptr), E_FAIL);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"CCoMTestCalibrationHandle.GetProperties:NullPointer"));
  EXPECT_EQ(Common(handle)->IsValid(nullptr), E_FAIL);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"CCoMTestCalibrationHandle.IsValid:ArgumentNull"));
  EXPECT_EQ(Common(handle)->IsActive(nullptr), E_FAIL);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"CCoMTestCalibrationHandle.IsActive:ArgumentNull"));
  int32_t state = 77;
  EXPECT_EQ(Common(handle)->GetLocaliserState(&state), E_FAIL);
  EXPECT_TRUE(Mentions(TakeErrorDescription(), u"CCoMTestCalibrationHandle.GetLocaliserState:NotImplemented"));
  EXPECT_EQ(state, 77);

  ComBstr properties;
  EXPECT_EQ(handle->GetProperties(properties.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(properties.View(), u"<Properties/>");
}

TEST_F(CalibrationShellTest, CreateWhileDisconnectedHandsOutNothing) {
  m_driver.MoveTo(kLocaliserDisconnected);
  const int live = TestHandle::Live();
  // A non-null start value shows that the output is really cleared on failure. It points to
  // nothing and must not be used.
  IUnknown* handle = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(m_driver.CreateCalibrationHandle(&handle), DRIVER_E_WRONGSTATE);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(TestHandle::Live(), live);
  EXPECT_EQ(m_driver.References(), 1u);
}

TEST_F(CalibrationShellTest, CreateFailuresGoToTheRecoverableHandler) {
  // A null output is the caller's mistake and is answered directly. The recoverable handler hears
  // only of the creation that failed in the factory, where E_OUTOFMEMORY reaches the caller as
  // DRIVER_E_FAILED.
  EXPECT_EQ(m_driver.CreateCalibrationHandle(nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(m_driver.recoverable.calls, 0);
  IUnknown* handle = nullptr;
  EXPECT_EQ(m_driver.CreateCalibrationHandle(&handle, E_OUTOFMEMORY), DRIVER_E_FAILED);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(m_driver.recoverable.calls, 1);
}

// A handle that runs short of descriptors or memory while it is made: the same answer
// and handler as any other failure, with a coded error that says what ran short, and
// nothing of the handle left.
TEST_F(CalibrationShellTest, ACreationThatThrowsGoesToTheRecoverableHandlerAsACodedError) {
  struct Case {
    const char* name;
    void (*raise)();
    const char16_t* root;  // null: the out-of-memory error
  };
  const Case cases[] = {
      {"no descriptor", [] { throw std::system_error(EMFILE, std::generic_category(), "eventfd"); },
       u"CCoMTestDriver.ExecuteCreateCalibrationHandle:TooManyOpenFiles"},
      {"no memory", [] { throw std::bad_alloc(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int live = TestHandle::Live();
    // The handler's count runs on across the cases, so each case compares with its own starting
    // value.
    const int calls = m_driver.recoverable.calls;
    IUnknown* handle = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(m_driver.CreateCalibrationHandle(&handle, S_OK, c.raise), DRIVER_E_FAILED);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TestHandle::Live(), live);
    EXPECT_EQ(m_driver.References(), 1u);
    ASSERT_EQ(m_driver.recoverable.calls, calls + 1);
    // Locked only after the creation has returned, since the handler takes the same mutex while it
    // stores the error.
    std::lock_guard<std::mutex> lock(m_driver.recoverable.mutex);
    const MException& chain = m_driver.recoverable.last;
    ASSERT_GT(chain.GetErrorCount(), 0);
    if (c.root != nullptr) {
      EXPECT_EQ(test_support::RootCode(chain), c.root);
    } else {
      // Comparing the addresses of the class descriptors demands exactly this class, not one
      // derived from it.
      EXPECT_EQ(&chain.GetError(0)->GetRuntimeClass(), &MErrorOutOfMemory::StaticRuntimeClass());
    }
  }
}

TEST_F(CalibrationShellTest, SetDriverOnAnObjectWithoutTheCalibrationInterfaceRaises) {
  ComPtr<ITestCalibrationHandle> handle = NewHandle();
  TestHandle* object = static_cast<TestHandle*>(handle.Get());
  // The handle's own second interface serves as the wrong object: it is a valid COM object, but
  // its QueryInterface refuses ITestCalibration.
  const ComPtr<ILocaliserCalibrationHandle> unrelated = Common(handle);
  try {
    object->Core().SetDriver(unrelated.Get());
    ADD_FAILURE() << "no MException";
  } catch (const MException& e) {
    ASSERT_GT(e.GetErrorCount(), 0);
    EXPECT_EQ(e.GetError(e.GetErrorCount() - 1)->GetCode().Str(), u"CCoMTestCalibrationHandle.SetDriver:QueryInterface");
  }
  EXPECT_EQ(Valid(handle), 1) << "the old binding stays";
}

// The holder is a handle identity, never an address: a new handle, even one that the
// allocator places where the holder was, does not pass for it.
TEST_F(CalibrationShellTest, NewHandleAtAFreedHoldersAddressIsNotTheHolder) {
  // Kept for comparison only; the object behind it is gone when it is next used.
  const void* holderAddress = nullptr;
  {
    ComPtr<ITestCalibrationHandle> holder = NewHandle();
    holderAddress = holder.Get();
    ASSERT_EQ(holder->AcquireHandle(), S_OK);
  }  // destroyed without releasing: the driver stays Busy
  ASSERT_EQ(m_driver.State(), kLocaliserBusy);
  bool sameAddress = false;
  // Repeated to give the allocator several chances to reuse the freed address. Reuse can't be
  // forced, so its absence is logged and does not fail the test.
  for (int attempt = 0; attempt < 16; ++attempt) {
    ComPtr<ITestCalibrationHandle> next = NewHandle();
    sameAddress = sameAddress || next.Get() == holderAddress;
    EXPECT_EQ(Active(next), 0);
    EXPECT_EQ(next->ReleaseHandle(), S_OK);
    EXPECT_EQ(m_driver.State(), kLocaliserBusy) << "a non-holder unblocked the driver";
  }
  EXPECT_EQ(m_driver.unblocks, 0);
  if (!sameAddress) GTEST_LOG_(INFO) << "the allocator never reused the address; identities still checked";
}

TEST_F(CalibrationShellTest, IdentitiesAreNeverReused) {
  // Starting from 0 also requires the first identity to be above 0. That keeps 0 free to mean no
  // handle, as the null check below and Holder() use it.
  uint64_t last = 0;
  for (int i = 0; i < 8; ++i) {
    // Destroyed at the end of each round, so the next handle may get the same address and must
    // still get a higher identity.
    ComPtr<ITestCalibrationHandle> handle = NewHandle();
    const uint64_t identity = CalibrationHandleIdentityOf(handle.Get());
    EXPECT_GT(identity, last);
    last = identity;
  }
  EXPECT_EQ(CalibrationHandleIdentityOf(nullptr), 0u);
}

// Handles of several threads acquire and release one driver: at most one holds it.
TEST_F(CalibrationShellTest, ConcurrentHandlesHoldTheBlockOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> acquired{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ComPtr<ITestCalibrationHandle> handle = NewHandle();
      for (int round = 0; round < kRounds; ++round) {
        if (handle->AcquireHandle() != S_OK) {
          // Takes the error information off this thread and drops it, so a refused round leaves
          // nothing behind. The round counts as used and is not retried.
          ComPtr<IErrorInfo> dropped;
          (void)GetErrorInfo(0, dropped.ReleaseAndGetAddressOf());
          continue;
        }
        ++acquired;
        // fetch_add returns the value before the addition. A sole holder sees 0; if another thread
        // were still between acquire and release, it would see 1 and count an overlap.
        if (holders.fetch_add(1) != 0) ++overlaps;
        int32_t active = 0;
        if (FAILED(Common(handle)->IsActive(&active)) || active != 1) ++overlaps;
        // Must come before ReleaseHandle. Once the driver is free, another thread can acquire at
        // once, and it would find the count still at 1 and report an overlap that never happened.
        holders.fetch_sub(1);
        EXPECT_EQ(handle->ReleaseHandle(), S_OK);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Without this, a run in which every acquire was refused would pass with no overlaps and prove
  // nothing.
  EXPECT_GT(acquired.load(), 0);
  EXPECT_EQ(m_driver.State(), kLocaliserIdle);
}

}  // namespace
