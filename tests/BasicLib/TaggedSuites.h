/*
 * Checks that errors and exception chains keep their content when written to a tagged filer and
 * read back, whichever filer the factory supplies. The fixture makes the writer at construction; a
 * test writes through it, then asks for the read pair, which builds the reader from that writer.
 * Until then the reader is null and must not be used. A forwarding writer that refuses one string
 * shows what a broken-off write leaves behind. A new case must also be named in its suite's
 * registration list, or it does not run.
 */
#pragma once
// Tagged forms of errors and exception chains, as typed suites over a filer factory so
// that every filer family runs the same cases. A factory F offers
//   static std::unique_ptr<IOutFilerTagged> NewWriter();
//   static std::unique_ptr<IInFilerTagged> NewReader(IOutFilerTagged& written);
// where the reader reads what the writer wrote, positioned inside its root.
// Instantiate with INSTANTIATE_TYPED_TEST_SUITE_P(Name, ErrorTaggedTest, F) and the same
// for ExceptionTaggedTest.
#include <gtest/gtest.h>

#include <memory>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MFilerTagged.h"
#include "tests/BasicLib/MStringPrinter.h"

// Forwards to a writer but fails the first string write of one tag.
class FailingStringWriter : public IOutFilerTagged {
 public:
  // Holds inner by reference, so inner must outlive this object; the tag is copied.
  FailingStringWriter(IOutFilerTagged& inner, const MString& failingTag) : m_inner(inner), m_failingTag(failingTag) {}

  bool WriteString(const MString& tag, const MString& value) override {
    // The refused string never reaches the inner writer. Only the first match is refused: with the
    // tag Value, a second Value would go through, so code that carried on after the failure gives
    // itself away in the output.
    if (!m_failed && tag == m_failingTag) {
      m_failed = true;
      return false;
    }
    return m_inner.WriteString(tag, value);
  }
  // Only strings can be refused; a value of another type is forwarded even under the failing tag.
  bool WriteChar(const MString& tag, signed char value) override { return m_inner.WriteChar(tag, value); }
  bool WriteDouble(const MString& tag, double value) override { return m_inner.WriteDouble(tag, value); }
  bool WriteFloat(const MString& tag, float value) override { return m_inner.WriteFloat(tag, value); }
  bool WriteBool(const MString& tag, bool value) override { return m_inner.WriteBool(tag, value); }
  bool WriteByte(const MString& tag, uint8_t value) override { return m_inner.WriteByte(tag, value); }
  bool WriteUShort(const MString& tag, uint16_t value) override { return m_inner.WriteUShort(tag, value); }
  bool WriteShort(const MString& tag, int16_t value) override { return m_inner.WriteShort(tag, value); }
  bool WriteUInt(const MString& tag, uint32_t value) override { return m_inner.WriteUInt(tag, value); }
  bool WriteInt(const MString& tag, int32_t value) override { return m_inner.WriteInt(tag, value); }
  // Nesting is kept by the inner writer alone, so a test can go on writing to that one directly
  // after a failure and lands at the level where the failed code stopped.
  bool IntoElem(const MString& tag) override { return m_inner.IntoElem(tag); }
  bool OutOfElem() override { return m_inner.OutOfElem(); }
  bool WriteSubDocument(const MString& tag, const MString& document) override {
    return m_inner.WriteSubDocument(tag, document);
  }

 private:
  IOutFilerTagged& m_inner;
  MString m_failingTag;
  bool m_failed = false;
};

template <class Factory>
class TaggedFilerTest : public ::testing::Test {
 protected:
  TaggedFilerTest() : m_writer(Factory::NewWriter()) {}

  // The pair's first place is the reader and its second the writer; the side that is filled
  // decides the direction.
  MFilerTaggedPair WritePair() { return MFilerTaggedPair(nullptr, m_writer.get()); }
  // Call once, after all writing.
  MFilerTaggedPair ReadPair() {
    // A second call would destroy the reader that an earlier pair still points to.
    m_reader = Factory::NewReader(*m_writer);
    return MFilerTaggedPair(m_reader.get(), nullptr);
  }
  IOutFilerTagged& Writer() { return *m_writer; }
  IInFilerTagged& Reader() { return *m_reader; }

  static MError SampleError() {
    MError error(u"MTextFile.ReadString:FileBad");
    error.AddParameter(u"filename", MString(u"C:\\data\\a.xml"));
    error.AddParameter(u"a", -5);
    // The final true asks for hexadecimal, so this value is filed as 80004005h, while -5 above
    // becomes plain decimal text.
    error.AddParameter(u"B", 0x80004005u, true);
    return error;
  }

  // Compares code and parameters but not the runtime class. The fatal check on null leaves only
  // this helper, and the calling test goes on.
  static void ExpectSameContent(const MError& expected, const MError* actual) {
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->GetCode(), expected.GetCode());
    EXPECT_EQ(actual->GetParameters(), expected.GetParameters());
  }

  // The result of ReadString is dropped on purpose. The marker is both the starting value and the
  // default, so a missing value shows as <absent> and cannot be taken for an empty one.
  MString ReadText(const MString& tag) {
    MString text(u"<absent>");
    Reader().ReadString(tag, text, MString(u"<absent>"));
    return text;
  }

 private:
  // Declared before the reader and therefore destroyed after it, so a reader that refers to the
  // writer's output does not outlive it.
  std::unique_ptr<IOutFilerTagged> m_writer;
  std::unique_ptr<IInFilerTagged> m_reader;
};

// ---- MError ----

template <class Factory>
class ErrorTaggedTest : public TaggedFilerTest<Factory> {};
TYPED_TEST_SUITE_P(ErrorTaggedTest);

TYPED_TEST_P(ErrorTaggedTest, WritesCodeThenParametersInOrdinalNameOrder) {
  // Fixture members need this-> because the base class depends on the template parameter, and an
  // unqualified name would not be looked up in it.
  ASSERT_TRUE(this->SampleError().WriteTagged(this->WritePair(), u"Error"));
  this->ReadPair();
  IInFilerTagged& in = this->Reader();

  ASSERT_TRUE(in.IntoElem(u"Error"));
  EXPECT_EQ(this->ReadText(u"Code"), MString(u"MTextFile.ReadString:FileBad"));
  // Ordinal order goes by character code, so B (0x42) comes before a (0x61) and filename (0x66),
  // although the sample adds filename first. An order that ignored case would put a before B.
  const char16_t* expected[][2] = {{u"B", u"80004005h"}, {u"a", u"-5"}, {u"filename", u"C:\\data\\a.xml"}};
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(in.IntoElem(u"Parameter"));
    EXPECT_EQ(this->ReadText(u"Name"), MString(name));
    EXPECT_EQ(this->ReadText(u"Value"), MString(value));
    ASSERT_TRUE(in.OutOfElem());
  }
  // A failed IntoElem must leave the position alone; the OutOfElem that follows still has to leave
  // Error.
  EXPECT_FALSE(in.IntoElem(u"Parameter"));
  EXPECT_TRUE(in.OutOfElem());
}

TYPED_TEST_P(ErrorTaggedTest, ReadsBackWhatWasWrittenAndClearsEarlierContent) {
  const MError written = this->SampleError();
  ASSERT_TRUE(written.WriteTagged(this->WritePair(), u"Error"));
  ASSERT_TRUE(this->Writer().WriteString(u"After", u"tail"));

  MError read(u"Old.Code:Stale");
  read.AddParameter(u"stale", MString(u"x"));
  const MFilerTaggedPair pair = this->ReadPair();
  ASSERT_TRUE(read.ReadTagged(pair, u"Error"));
  this->ExpectSameContent(written, &read);
  // Reading left the element: the next value of the outer level follows.
  EXPECT_EQ(this->ReadText(u"After"), MString(u"tail"));
}

TYPED_TEST_P(ErrorTaggedTest, ReadWithoutCodeFails) {
  IOutFilerTagged& out = this->Writer();
  ASSERT_TRUE(out.IntoElem(u"Error"));
  ASSERT_TRUE(out.IntoElem(u"Parameter"));
  ASSERT_TRUE(out.WriteString(u"Name", u"n"));
  ASSERT_TRUE(out.WriteString(u"Value", u"v"));
  ASSERT_TRUE(out.OutOfElem());
  ASSERT_TRUE(out.OutOfElem());

  MError read(u"Old");
  // The parameter in the document is well formed, but without a code the read fails as a whole:
  // neither that parameter nor the old code may remain.
  EXPECT_FALSE(read.ReadTagged(this->ReadPair(), u"Error"));
  EXPECT_TRUE(read.GetCode().IsEmpty());
  EXPECT_TRUE(read.GetParameters().empty());
}

TYPED_TEST_P(ErrorTaggedTest, ReadWithCodeAndNoParametersSucceeds) {
  ASSERT_TRUE(MError(u"A.B:C").WriteTagged(this->WritePair(), u"Error"));
  MError read;
  // Has to vanish although the document holds no parameter that could replace it.
  read.AddParameter(u"stale", MString(u"x"));
  ASSERT_TRUE(read.ReadTagged(this->ReadPair(), u"Error"));
  EXPECT_EQ(read.GetCode(), MString(u"A.B:C"));
  EXPECT_TRUE(read.GetParameters().empty());
}

TYPED_TEST_P(ErrorTaggedTest, DuplicateParameterNameInDocumentKeepsTheFirst) {
  IOutFilerTagged& out = this->Writer();
  ASSERT_TRUE(out.IntoElem(u"Error"));
  ASSERT_TRUE(out.WriteString(u"Code", u"X"));
  for (const char16_t* value : {u"first", u"second"}) {
    ASSERT_TRUE(out.IntoElem(u"Parameter"));
    ASSERT_TRUE(out.WriteString(u"Name", u"n"));
    ASSERT_TRUE(out.WriteString(u"Value", value));
    ASSERT_TRUE(out.OutOfElem());
  }
  ASSERT_TRUE(out.OutOfElem());

  MError read;
  // The repeated name is not a failure: the read succeeds and the later value is dropped, leaving
  // n with the value first.
  ASSERT_TRUE(read.ReadTagged(this->ReadPair(), u"Error"));
  ASSERT_EQ(read.GetParameters().size(), 1u);
  EXPECT_EQ(read.GetParameters().at(MString(u"n")), MString(u"first"));
}

TYPED_TEST_P(ErrorTaggedTest, UnreadableParameterEndsTheListButKeepsTheNesting) {
  IOutFilerTagged& out = this->Writer();
  ASSERT_TRUE(out.IntoElem(u"Error"));
  ASSERT_TRUE(out.WriteString(u"Code", u"X"));
  ASSERT_TRUE(out.IntoElem(u"Parameter"));
  ASSERT_TRUE(out.WriteString(u"Name", u"good"));
  ASSERT_TRUE(out.WriteString(u"Value", u"1"));
  ASSERT_TRUE(out.OutOfElem());
  ASSERT_TRUE(out.IntoElem(u"Parameter"));
  ASSERT_TRUE(out.WriteInt(u"Name", 7));  // wrong type: not readable as a string
  ASSERT_TRUE(out.OutOfElem());
  ASSERT_TRUE(out.OutOfElem());
  ASSERT_TRUE(out.WriteString(u"After", u"tail"));

  MError read;
  // An unreadable parameter does not fail the read; what was read before it is kept. Both the
  // Parameter and the Error element still have to be left, or After would not be found below.
  ASSERT_TRUE(read.ReadTagged(this->ReadPair(), u"Error"));
  ASSERT_EQ(read.GetParameters().size(), 1u);
  EXPECT_EQ(read.GetParameters().at(MString(u"good")), MString(u"1"));
  EXPECT_EQ(this->ReadText(u"After"), MString(u"tail"));
}

TYPED_TEST_P(ErrorTaggedTest, FailedWriteSkipsTheRestAndLeavesTheElement) {
  // Parameters are written in name order, so the first Value belongs to B. The output then holds
  // the code and a Parameter with the name B and no value; a and filename must not follow, though
  // their writes would succeed.
  FailingStringWriter failing(this->Writer(), u"Value");
  const MFilerTaggedPair pair(nullptr, &failing);
  EXPECT_FALSE(this->SampleError().WriteTagged(pair, u"Error"));
  // Goes straight to the real writer. If the failed write had left Error or Parameter open, this
  // value would end up inside it and the last check would miss it.
  ASSERT_TRUE(this->Writer().WriteString(u"After", u"tail"));

  this->ReadPair();
  IInFilerTagged& in = this->Reader();
  ASSERT_TRUE(in.IntoElem(u"Error"));
  EXPECT_EQ(this->ReadText(u"Code"), MString(u"MTextFile.ReadString:FileBad"));
  ASSERT_TRUE(in.IntoElem(u"Parameter"));
  EXPECT_EQ(this->ReadText(u"Name"), MString(u"B"));
  ASSERT_TRUE(in.OutOfElem());
  EXPECT_FALSE(in.IntoElem(u"Parameter"));  // the remaining parameters were skipped
  ASSERT_TRUE(in.OutOfElem());
  EXPECT_EQ(this->ReadText(u"After"), MString(u"tail"));
}

REGISTER_TYPED_TEST_SUITE_P(ErrorTaggedTest, WritesCodeThenParametersInOrdinalNameOrder,
                            ReadsBackWhatWasWrittenAndClearsEarlierContent, ReadWithoutCodeFails,
                            ReadWithCodeAndNoParametersSucceeds, DuplicateParameterNameInDocumentKeepsTheFirst,
                            UnreadableParameterEndsTheListButKeepsTheNesting,
                            FailedWriteSkipsTheRestAndLeavesTheElement);

// ---- MException ----

template <class Factory>
class ExceptionTaggedTest : public TaggedFilerTest<Factory> {};
TYPED_TEST_SUITE_P(ExceptionTaggedTest);

TYPED_TEST_P(ExceptionTaggedTest, ChainRoundTripsInOrder) {
  MException chain(this->SampleError());
  // Entries of different classes are mixed, but only their content is compared after reading.
  chain.Add(MErrorOutOfMemory());
  MErrorFileRead fileError(u"MTextFile.ReadString:FileBad");
  fileError.AddParameter(u"filename", MString(u"x.txt"));
  chain.Add(fileError);
  ASSERT_TRUE(chain.WriteTagged(this->WritePair(), u"Exception"));

  const MFilerTaggedPair pair = this->ReadPair();
  MException read(MError(u"Stale"));
  // ReadImpTagged takes no tag and reads the entries at the current level, so the caller enters
  // and leaves the element itself. WriteTagged above got the tag and made the element.
  ASSERT_TRUE(pair.IntoElem(u"Exception"));
  ASSERT_TRUE(read.ReadImpTagged(pair));
  ASSERT_TRUE(pair.OutOfElem());
  // Three and not four: reading replaces the stale entry instead of adding to it. Fatal, because
  // the loop below uses the entries by index.
  ASSERT_EQ(read.GetErrorCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    this->ExpectSameContent(*chain.GetError(i), read.GetError(i));
  }
}

TYPED_TEST_P(ExceptionTaggedTest, EmptyChainWritesNothingAndReadsBackEmpty) {
  const MException empty;
  IOutFilerTagged& out = this->Writer();
  ASSERT_TRUE(out.IntoElem(u"Exception"));
  // WriteImpTagged makes no element of its own either, hence the IntoElem and OutOfElem around it.
  // Having nothing to write counts as success.
  EXPECT_TRUE(empty.WriteImpTagged(this->WritePair()));
  ASSERT_TRUE(out.OutOfElem());
  ASSERT_TRUE(out.WriteString(u"After", u"tail"));

  const MFilerTaggedPair pair = this->ReadPair();
  MException read(MError(u"Stale"));
  ASSERT_TRUE(pair.IntoElem(u"Exception"));
  // Looks for an entry at the reader's own level; the failed attempt must not move the reader,
  // which ReadImpTagged uses next.
  EXPECT_FALSE(this->Reader().IntoElem(u"Error"));
  EXPECT_TRUE(read.ReadImpTagged(pair));
  EXPECT_EQ(read.GetErrorCount(), 0);
  ASSERT_TRUE(pair.OutOfElem());
  EXPECT_EQ(this->ReadText(u"After"), MString(u"tail"));
}

TYPED_TEST_P(ExceptionTaggedTest, FailedEntryStopsTheWrite) {
  MException chain(MError(u"Root"));
  chain.Add(MError(u"Second"));
  FailingStringWriter failing(this->Writer(), u"Code");
  // Root's code is the one string refused. Second's code would be accepted, so if the chain went
  // on after the failure, the count below would be 1.
  EXPECT_FALSE(chain.WriteTagged(MFilerTaggedPair(nullptr, &failing), u"Exception"));

  const MFilerTaggedPair pair = this->ReadPair();
  MException read;
  ASSERT_TRUE(pair.IntoElem(u"Exception"));
  // Whatever the failed entry left behind has no code and does not count as an error of the chain,
  // yet the read itself succeeds.
  EXPECT_TRUE(read.ReadImpTagged(pair));
  EXPECT_EQ(read.GetErrorCount(), 0);
}

REGISTER_TYPED_TEST_SUITE_P(ExceptionTaggedTest, ChainRoundTripsInOrder, EmptyChainWritesNothingAndReadsBackEmpty,
                            FailedEntryStopsTheWrite);
