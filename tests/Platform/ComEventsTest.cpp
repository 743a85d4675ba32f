// The in-process class table, and event sinks at connection points.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Com/ComClassTable.h"
#include "Platform/Com/ComEvents.h"

namespace {

// A second interface beside IUnknown, so that tests can ask for an identifier the object has and
// for one it lacks.
class ISample : public IUnknown {
 public:
  static constexpr IID kIid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int Value() = 0;

 protected:
  // Protected and not virtual: deleting through an ISample pointer does not compile, so an
  // object's life can end only through Release.
  ~ISample() = default;
};

// Counts its living instances in s_live, so a test can see both a leaked reference (the count
// stays up) and an early death. The private destructor rules out stack objects and a delete from
// outside.
class Sample final : public ISample {
 public:
  explicit Sample(int value) : m_value(value) { ++s_live; }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    // The output is cleared before the identifier is checked, so a refused caller holds null and
    // not an old pointer. On success the added reference belongs to the caller.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::kIid && iid != ISample::kIid) return E_NOINTERFACE;
    *out = static_cast<ISample*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  uint32_t Release() override {
    // Kept in a local because m_refs no longer exists after delete this.
    const uint32_t left = m_refs.Decrement();
    if (left == 0) {
      --s_live;
      delete this;
    }
    return left;
  }
  int Value() override { return m_value; }
  static inline int s_live = 0;

 private:
  ~Sample() = default;
  ComRefCount m_refs;
  int m_value;
};

constexpr CLSID kSampleClass{0xAAAA0001, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 9}};

// The new object starts with one reference, the creator's. If QueryInterface succeeds the count
// goes from 1 to 2 and Release brings it back to 1, now the caller's. If it fails, Release takes
// it from 1 to 0 and the object is destroyed.
HRESULT MakeSample(const IID& iid, void** out) {
  auto* object = new Sample(42);
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

TEST(ComClassTable, CreatesRegisteredClassesByIdentifierAndProgID) {
  RegisterComClass(kSampleClass, u"Test.Sample.1", MakeSample);
  CLSID found{};
  // Registered as "Test.Sample.1" and looked up in lower case: the lookup must ignore case.
  ASSERT_EQ(CLSIDFromProgID(u"test.sample.1", found), S_OK);
  EXPECT_EQ(found, kSampleClass);

  ComPtr<ISample> sample;
  ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_ALL, ISample::kIid,
                             reinterpret_cast<void**>(sample.ReleaseAndGetAddressOf())),
            S_OK);
  EXPECT_EQ(sample->Value(), 42);
  sample.Reset();
  EXPECT_EQ(Sample::s_live, 0) << "the caller holds the only reference";

  // Starts as a non-null value, so the null check below proves that the failed call wrote to it.
  void* out = reinterpret_cast<void*>(1);
  const IID other{0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(CoCreateInstance(kSampleClass, nullptr, CLSCTX_ALL, other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Sample::s_live, 0);
  // The class lives in this process, so a request limited to a local server must not find it.
  EXPECT_EQ(CoCreateInstance(kSampleClass, nullptr, CLSCTX_LOCAL_SERVER, ISample::kIid, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kSampleClass, nullptr, CLSCTX_ALL, ISample::kIid, nullptr), E_POINTER);

  // One revocation must end both lookups, by class identifier and by ProgID.
  RevokeComClass(kSampleClass);
  EXPECT_EQ(CoCreateInstance(kSampleClass, nullptr, CLSCTX_ALL, ISample::kIid, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Sample.1", found), CO_E_CLASSSTRING);
}

TEST(ComConnectionPointSinks, AdviseKeepsASinkUntilUnadvised) {
  ComConnectionPointSinks sinks(ISample::kIid);
  auto* sink = new Sample(7);
  uint32_t first = 0, second = 0;
  // The same sink advised twice makes two connections with different, nonzero cookies. The
  // creator's reference goes before they are undone, so the object must be gone once both are.
  ASSERT_EQ(sinks.Advise(sink, &first), S_OK);
  ASSERT_EQ(sinks.Advise(sink, &second), S_OK);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(sinks.Count(), 2u);
  sink->Release();  // the connection point keeps it alive
  EXPECT_EQ(Sample::s_live, 1);
  EXPECT_EQ(sinks.Sinks().size(), 2u);
  EXPECT_EQ(sinks.Unadvise(first), S_OK);
  EXPECT_EQ(sinks.Unadvise(first), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(sinks.Unadvise(second), S_OK);
  EXPECT_EQ(Sample::s_live, 0);

  // Sample does not answer this identifier, so Advise must refuse it and overwrite the 5 in the
  // cookie with 0.
  ComConnectionPointSinks other(IConnectionPoint::kIid);
  auto* wrong = new Sample(1);
  uint32_t cookie = 5;
  EXPECT_EQ(other.Advise(wrong, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  wrong->Release();
}

TEST(ComConnectionPointSinks, SinksWithCookiesNameEachSinksCookie) {
  ComConnectionPointSinks sinks(ISample::kIid);
  auto* first = new Sample(1);
  auto* second = new Sample(2);
  uint32_t firstCookie = 0, secondCookie = 0;
  ASSERT_EQ(sinks.Advise(first, &firstCookie), S_OK);
  ASSERT_EQ(sinks.Advise(second, &secondCookie), S_OK);
  first->Release();
  second->Release();
  auto listed = sinks.SinksWithCookies();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].first, firstCookie);
  // Comparing with first is valid after its Release because the connection still holds the object.
  EXPECT_EQ(listed[0].second.Get(), static_cast<IUnknown*>(static_cast<ISample*>(first)));
  EXPECT_EQ(listed[1].first, secondCookie);
  // The list keeps its own references: unadvising leaves the listed sinks alive.
  EXPECT_EQ(sinks.Unadvise(firstCookie), S_OK);
  EXPECT_EQ(sinks.Unadvise(secondCookie), S_OK);
  EXPECT_EQ(Sample::s_live, 2);
  listed.clear();
  EXPECT_EQ(Sample::s_live, 0);
}

TEST(Variant, ClearFreesTheTextAndEmpties) {
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"held");
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);
  // A null pointer leaves no stale text that a second clear could free again.
  EXPECT_EQ(text.bstrVal, nullptr);
  VARIANT number;
  number.vt = VT_UI4;
  number.ulVal = 7;
  EXPECT_EQ(VariantClear(&number), S_OK);
  EXPECT_EQ(number.vt, VT_EMPTY);
  EXPECT_EQ(number.ulVal, 0u);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(AtlAdvise, NeedsAContainerWithThePoint) {
  auto* plain = new Sample(1);
  uint32_t cookie = 9;
  // Sample answers only IUnknown and ISample, so it cannot act as a connection point container.
  // The cookie must still go from 9 to 0.
  EXPECT_EQ(AtlAdvise(plain, plain, ISample::kIid, &cookie), E_NOINTERFACE);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(AtlAdvise(nullptr, plain, ISample::kIid, &cookie), E_INVALIDARG);
  EXPECT_EQ(AtlUnadvise(plain, ISample::kIid, 1), E_NOINTERFACE);
  plain->Release();
}

}  // namespace
