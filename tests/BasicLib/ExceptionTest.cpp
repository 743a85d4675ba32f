/*
 * Checks how errors are raised, chained, copied, unfolded and traced. Small raising functions
 * build a root error and pass it outwards through catch blocks, each adding one entry, so a chain
 * reads from the root at index 0 to the outermost cascade at the end. Two fixtures then treat the
 * chain as a value: one compares copies entry by entry, the other installs a reader for remote
 * chain documents and looks at the order of the unfolded codes. The last test follows the same
 * raising functions into the shared logger, whose ring has to be drained first so that only their
 * events are searched.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>

#include "BasicLib/KLogger.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/BasicLib/MemoryFiler.h"
#include "tests/BasicLib/TaggedSuites.h"
#include "tests/support/DynamicType.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Events.h"

// Runs the type-parameterised suite on the in-memory filers. The prefix Memory becomes part of the
// test names and tells this instantiation from others of the same suite.
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ExceptionTaggedTest, MemoryFilerFactory);

namespace {

// ---- Raising functions in the framework's convention ----

void RaiseRoot() {
  // Being static, the location is built on the first call and reused afterwards. Its two names
  // become the front of the error code: with the word RootWord the code reads
  // MRaiseTest.RaiseRoot:RootWord.
  static MDiagnosticsLocation location("MRaiseTest", "RaiseRoot");
  location.SetLine(__LINE__);
  MError error;
  location.MakeRootError(error, u"RootWord");
  error.AddParameter(u"winErrorCode", 5);
  location.Raise(error);
}

// Leaves by exception: the root error is caught here and raised again with FirstCascade behind it,
// so the caller catches a chain of two.
void CascadeOnce() {
  static MDiagnosticsLocation location("MRaiseTest", "CascadeOnce");
  try {
    RaiseRoot();
  } catch (const MException& caught) {
    location.SetLine(__LINE__);
    MError error;
    location.MakeCascadeError(error, u"FirstCascade");
    location.RaiseCascade(caught, error);
  }
}

// Adds a second level in the same way, which gives three entries: RootWord, FirstCascade,
// SecondCascade.
void CascadeTwice() {
  static MDiagnosticsLocation location("MRaiseTest", "CascadeTwice");
  try {
    CascadeOnce();
  } catch (const MException& caught) {
    location.SetLine(__LINE__);
    MError error;
    location.MakeCascadeError(error, u"SecondCascade");
    error.AddParameter(u"step", 2);
    location.RaiseCascade(caught, error);
  }
}

// Ends the chain instead of passing it on. The caught error is only logged, so the function
// returns normally and callers need no catch.
void DismissOne() {
  static MDiagnosticsLocation location("MRaiseTest", "DismissOne");
  try {
    RaiseRoot();
  } catch (const MException& caught) {
    location.SetLine(__LINE__);
    location.LogDismissedError(caught);
  }
}

using test_support::CaughtFrom;

TEST(ExceptionRaise, RootAndTwoCascadesReadFromTheRootOutwards) {
  const MException chain = CaughtFrom(CascadeTwice);
  // Fatal on purpose, since the lines below dereference entries that exist only if the count is
  // right.
  ASSERT_EQ(chain.GetErrorCount(), 3);
  ASSERT_NE(chain.GetError(0), nullptr);
  EXPECT_EQ(chain.GetError(0)->GetCode(), MString(u"MRaiseTest.RaiseRoot:RootWord"));
  // The number 5 passed to AddParameter is stored as text, so it is compared with a string.
  EXPECT_EQ(chain.GetError(0)->GetParameters().at(MString(u"winErrorCode")), MString(u"5"));
  EXPECT_EQ(chain.GetError(1)->GetCode(), MString(u"MRaiseTest.CascadeOnce:FirstCascade"));
  ASSERT_NE(chain.GetError(2), nullptr);
  EXPECT_EQ(chain.GetError(2)->GetCode(), MString(u"MRaiseTest.CascadeTwice:SecondCascade"));
  // Valid indexes run from 0 to the count minus one. One past the end and negative values, down to
  // the smallest int32_t, give a null pointer rather than an access outside the chain.
  EXPECT_EQ(chain.GetError(3), nullptr);
  EXPECT_EQ(chain.GetError(-1), nullptr);
  EXPECT_EQ(chain.GetError(INT32_MIN), nullptr);
}

TEST(ExceptionRaise, RaiseCascadeLeavesTheCaughtExceptionUnchanged) {
  static MDiagnosticsLocation location("MRaiseTest", "Cascade");
  const MException caught(MError(u"Root"));
  MError error;
  location.MakeCascadeError(error, u"Outer");
  try {
    location.RaiseCascade(caught, error);
  } catch (const MException& raised) {
    EXPECT_EQ(raised.GetErrorCount(), 2);
    EXPECT_EQ(raised.GetError(1)->GetCode(), MString(u"MRaiseTest.Cascade:Outer"));
  }
  // The raised chain has two entries while the caught one keeps its single entry, so RaiseCascade
  // has to extend a chain of its own and not the one passed in.
  ASSERT_EQ(caught.GetErrorCount(), 1);
  EXPECT_EQ(caught.GetError(0)->GetCode(), MString(u"Root"));
}

// MakeRootError replaces the code and clears the parameters of an existing object, but the object
// stays an MErrorFileRead. Raising through the base interface must keep that class too, or
// handlers would find a plain MError in the chain.
TEST(ExceptionRaise, MakeRootErrorResetsTheOutErrorButKeepsItsClass) {
  static MDiagnosticsLocation location("MTextFile", "ReadString");
  MErrorFileRead error(u"Old");
  error.AddParameter(u"old", MString(u"x"));
  location.MakeRootError(error, u"FileBad");
  EXPECT_EQ(error.GetCode(), MString(u"MTextFile.ReadString:FileBad"));
  EXPECT_TRUE(error.GetParameters().empty());
  error.AddParameter(u"filename", MString(u"a.txt"));

  const MException raised = CaughtFrom([&] { location.Raise(error); });
  ASSERT_EQ(raised.GetErrorCount(), 1);
  EXPECT_EQ(test_support::DynamicType(*raised.GetError(0)), typeid(MErrorFileRead));
}

// ---- The chain as a value ----

TEST(ExceptionChain, DefaultIsEmpty) {
  const MException empty;
  EXPECT_EQ(empty.GetErrorCount(), 0);
  EXPECT_EQ(empty.GetError(0), nullptr);
}

// Holds a chain of three entries, two of them of derived classes, so a copy that slices entries to
// MError shows up as a type mismatch.
class ExceptionCopyTest : public ::testing::Test {
 protected:
  ExceptionCopyTest() : m_original(MErrorOutOfMemory()) {
    m_original.Add(MError(u"A.B:C"));
    m_original.Add(MErrorFileRead(u"MTextFile.ReadString:FileBad"));
  }

  // Equal class and code with a different address for each entry means a deep copy. The counts are
  // compared first because the loop dereferences the same index in both chains.
  void ExpectSameEntriesButDistinctObjects(const MException& copy) {
    ASSERT_EQ(copy.GetErrorCount(), m_original.GetErrorCount());
    for (int32_t i = 0; i < copy.GetErrorCount(); ++i) {
      EXPECT_EQ(test_support::DynamicType(*copy.GetError(i)), test_support::DynamicType(*m_original.GetError(i))) << i;
      EXPECT_EQ(copy.GetError(i)->GetCode(), m_original.GetError(i)->GetCode()) << i;
      EXPECT_NE(copy.GetError(i), m_original.GetError(i)) << i;
    }
  }

  MException m_original;
};

TEST_F(ExceptionCopyTest, CopyKeepsEachEntrysClass) {
  const MException copy(m_original);
  ExpectSameEntriesButDistinctObjects(copy);
  // Changing the original after the copy was made would show through in the copy if the two shared
  // entries.
  m_original.GetError(1)->AddParameter(u"late", MString(u"x"));
  EXPECT_TRUE(copy.GetError(1)->GetParameters().empty());
}

TEST_F(ExceptionCopyTest, AssignmentReplacesTheFormerEntries) {
  // Four former entries against three new ones: any that survived the assignment would make the
  // count wrong.
  MException target(MError(u"Former1"));
  target.Add(MError(u"Former2"));
  target.Add(MError(u"Former3"));
  target.Add(MError(u"Former4"));
  target = m_original;
  ExpectSameEntriesButDistinctObjects(target);
  // Self-assignment has to keep the entries. Clearing the target before copying from the source
  // would leave it empty here.
  target = *&target;
  ExpectSameEntriesButDistinctObjects(target);
}

// ---- Unfolding remote chains ----

// Stands in for an error that carries a callee's chain document.
class RemoteError : public MError {
 public:
  RemoteError(const MString& code, const MString& remote) : MError(code), m_remote(remote) {}
  // Copies the whole derived object, m_remote included, and hands a new heap object to the caller.
  // Without this override a clone would lose the class that the unfolding test checks with
  // DynamicType.
  RemoteError* Clone() const override { return new RemoteError(*this); }
  MString GetRemoteExceptionChain() const override { return m_remote; }

 private:
  MString m_remote;
};

// Test document: "chain:" followed by codes separated by ';'. "partial:" adds one
// entry and then fails.
bool ReadTestChainDocument(const MString& text, MException& into) {
  const std::u16string& units = text.Str();
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  const bool partial = units.rfind(u"partial:", 0) == 0;
  if (units.rfind(u"chain:", 0) != 0 && !partial) return false;
  // Cuts at the first colon only; colons inside the codes stay. "chain:Remote.Root:Cause" leaves
  // "Remote.Root:Cause".
  std::u16string rest = units.substr(units.find(u':') + 1);
  size_t start = 0;
  for (;;) {
    const size_t end = rest.find(u';', start);
    // For the last code end is npos, and the huge length that results is clamped by substr to the
    // rest of the string.
    into.Add(MError(MString(rest.substr(start, end - start))));
    // Fails after one entry has already gone into the chain, which lets a test see what the caller
    // does with a half-read result.
    if (partial) return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

class ExceptionUnfoldTest : public ::testing::Test {
 protected:
  // The reader is process-wide. Setting it returns the previous one, which is kept so that
  // TearDown can put it back for later tests, even when a test has installed something else in
  // between.
  void SetUp() override { m_installed = SetExceptionChainDocumentReader(&ReadTestChainDocument); }
  void TearDown() override { SetExceptionChainDocumentReader(m_installed); }

  // Joins the codes with commas in chain order, so one comparison checks count, content and order
  // together.
  static std::u16string Codes(const MException& chain) {
    std::u16string codes;
    for (int32_t i = 0; i < chain.GetErrorCount(); ++i) {
      if (i > 0) codes += u',';
      codes += chain.GetError(i)->GetCode().Str();
    }
    return codes;
  }

 private:
  ExceptionChainDocumentReader m_installed = nullptr;
};

TEST_F(ExceptionUnfoldTest, RemoteErrorsComeFirstThenTheErrorItself) {
  MException chain;
  chain.Add(RemoteError(u"MErrorCom", u"chain:Remote.Root:Cause;Remote.Outer:Failed"));
  EXPECT_EQ(Codes(chain), u"Remote.Root:Cause,Remote.Outer:Failed,MErrorCom");
  EXPECT_EQ(test_support::DynamicType(*chain.GetError(2)), typeid(RemoteError));

  // The constructor has to unfold just as Add does.
  const MException constructed(RemoteError(u"MErrorCom", u"chain:R"));
  EXPECT_EQ(Codes(constructed), u"R,MErrorCom");
}

TEST_F(ExceptionUnfoldTest, RemoteErrorsFollowEarlierEntries) {
  MException chain(MError(u"Local"));
  chain.Add(RemoteError(u"MErrorCom", u"chain:R1;R2"));
  EXPECT_EQ(Codes(chain), u"Local,R1,R2,MErrorCom");
}

TEST_F(ExceptionUnfoldTest, UnreadableDocumentAddsOnlyTheError) {
  // The first text lacks a known prefix and is refused untouched. The second adds the entry Lost
  // before failing, so Add must throw away what a failed reader has delivered.
  const char16_t* texts[] = {u"Access denied by a foreign server", u"partial:Lost"};
  for (const char16_t* text : texts) {
    MException chain;
    chain.Add(RemoteError(u"MErrorCom", text));
    EXPECT_EQ(Codes(chain), u"MErrorCom");
  }
}

TEST_F(ExceptionUnfoldTest, WithoutAnInstalledReaderOnlyTheErrorIsAdded) {
  SetExceptionChainDocumentReader(nullptr);
  MException chain;
  chain.Add(RemoteError(u"MErrorCom", u"chain:R1;R2"));
  EXPECT_EQ(Codes(chain), u"MErrorCom");
}

// The copied RemoteError still carries its document. Copying by way of Add would unfold it once
// more and give R1,R1,MErrorCom.
TEST_F(ExceptionUnfoldTest, CopiesDoNotUnfoldAgain) {
  MException chain;
  chain.Add(RemoteError(u"MErrorCom", u"chain:R1"));
  const MException copy(chain);
  MException assigned;
  assigned = chain;
  EXPECT_EQ(Codes(copy), u"R1,MErrorCom");
  EXPECT_EQ(Codes(assigned), u"R1,MErrorCom");
}

// ---- Trace events ----

TEST(ExceptionEvents, RootCascadeAndDismissedErrorsAppearInTheEventDump) {
  // This logger is shared by the whole process, so events of earlier tests may still be in it
  // until the dump below empties the ring.
  KLogger* logger = KLogger::Instance();
  ASSERT_NE(logger, nullptr);
  test_support::DumpText(logger);  // start from an empty ring

  CaughtFrom(CascadeTwice);
  // Raises RootWord again before dismissing it, so a second Root_error lies between SecondCascade
  // and Dismissed_error. The search below skips it.
  DismissOne();
  const std::string text = test_support::DumpText(logger);

  const char* expected[] = {"% Root_error RootWord ", "% Cascade_error FirstCascade ",
                            "% Cascade_error SecondCascade ", "% Dismissed_error "};
  size_t position = 0;
  for (const char* line : expected) {
    const size_t found = text.find(line, position);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    // Continuing behind the previous match makes the loop check order as well as presence.
    position = found + 1;
  }
  EXPECT_NE(text.find(" at CascadeTwice "), std::string::npos) << text;
  EXPECT_NE(text.find(" at DismissOne "), std::string::npos) << text;
}

}  // namespace
