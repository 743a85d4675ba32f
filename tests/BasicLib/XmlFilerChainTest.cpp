// Tagged forms of errors and chains over the XML filers, and the ExceptionChain
// document that carries a chain across process boundaries.
#include <gtest/gtest.h>

#include <memory>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/BasicLib/TaggedSuites.h"

namespace {

// Lets the shared typed suites run over the XML filers. Writer and reader must name the same root
// element, because a reader given another root fails every read. NewReader takes over the finished
// text, so nothing written afterwards reaches the reader.
struct XmlFilerFactory {
  static std::unique_ptr<IOutFilerTagged> NewWriter() {
    return std::make_unique<MOutFilerTaggedXml>(u"MFilerTaggedXml", nullptr);
  }
  static std::unique_ptr<IInFilerTagged> NewReader(IOutFilerTagged& written) {
    MString document;
    // The cast to a reference throws std::bad_cast if the writer did not come from NewWriter.
    EXPECT_TRUE(dynamic_cast<MOutFilerTaggedXml&>(written).GetDocument(&document));
    return std::make_unique<MInFilerTaggedXml>(document, u"MFilerTaggedXml", nullptr);
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Xml, ErrorTaggedTest, XmlFilerFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Xml, ExceptionTaggedTest, XmlFilerFactory);

namespace {

// An error that reports a failed call into another component, carrying its chain.
class RemoteError : public MError {
 public:
  // The base class gets only the code. The remote text is handed out by the override below, which
  // MException::Add uses to unfold the foreign chain.
  RemoteError(const MString& code, const MString& remote) : MError(code), m_remote(remote) {}
  MString GetRemoteExceptionChain() const override { return m_remote; }

 private:
  MString m_remote;
};

// Builds the chain from the root cause outwards: index 0 is the file error, and each Add appends
// the error of the next caller.
MException ThreeErrorChain() {
  MError root(u"MTextFile.ReadString:FileBad");
  // The markup characters, quotes and a non-ASCII letter only survive the round trip if the filers
  // escape and decode them.
  root.AddParameter(u"filename", MString(u"C:\\Daten\\\u00FCber <1> & \"2\".xml"));
  MException chain(root);
  MError middle(u"MSettings.Load:ReadFailed");
  middle.AddParameter(u"winErrorCode", 5);
  // 0x80004005 is 2147500037, above the int32 maximum, so this parameter is unsigned while the one
  // before it is signed.
  middle.AddParameter(u"hr", 0x80004005u, true);
  chain.Add(middle);
  chain.Add(MError(u"CCoSextant.Initialise"));
  return chain;
}

MString ChainDocument(const MException& chain) {
  MOutFilerTaggedXml writer(u"ExceptionChain", nullptr);
  // A pair holds the reader first and the writer second; writing leaves the reader null.
  EXPECT_TRUE(chain.WriteTagged(MFilerTaggedPair(nullptr, &writer), u"Exception"));
  MString document;
  EXPECT_TRUE(writer.GetDocument(&document));
  return document;
}

// The offset moves only the index into the actual chain. Counts are not compared here, so callers
// check GetErrorCount themselves.
void ExpectSameChain(const MException& expected, const MException& actual, int32_t offset = 0) {
  for (int32_t i = 0; i < expected.GetErrorCount(); ++i) {
    const MError* read = actual.GetError(i + offset);
    // A failed ASSERT leaves only this helper, before the null pointer would be used; the calling
    // test goes on.
    ASSERT_NE(read, nullptr) << "entry " << i;
    EXPECT_EQ(read->GetCode(), expected.GetError(i)->GetCode()) << "entry " << i;
    EXPECT_EQ(read->GetParameters(), expected.GetError(i)->GetParameters()) << "entry " << i;
  }
}

TEST(ExceptionChainDocument, ThreeErrorChainReadsBackEqual) {
  const MException written = ThreeErrorChain();
  MException read;
  ASSERT_TRUE(ReadExceptionChainDocument(ChainDocument(written), read));
  ASSERT_EQ(read.GetErrorCount(), 3);
  ExpectSameChain(written, read);
}

TEST(ExceptionChainDocument, RemoteChainUnfoldsInFrontOfTheReportingError) {
  MException remote(MError(u"Callee.Root:Broken"));
  remote.Add(MError(u"Callee.Method"));
  MException local;
  local.Add(RemoteError(u"MErrorCom", ChainDocument(remote)));
  // Two unfolded remote errors plus the reporting one make three: the remote entries take indexes
  // 0 and 1, and MErrorCom follows at 2.
  ASSERT_EQ(local.GetErrorCount(), 3);
  ExpectSameChain(remote, local);
  EXPECT_EQ(local.GetError(2)->GetCode(), MString(u"MErrorCom"));
}

TEST(ExceptionChainDocument, UnreadableRemoteChainAddsOnlyTheError) {
  // The texts fail at different depths: no XML at all, a wrong root, and the right root without
  // the Exception section around the error. In each case Add falls back to the reporting error
  // alone.
  const MString notChains[] = {
      u"plain text, not a document",
      u"<?xml version=\"1.0\"?><Other><Exception/></Other>",
      u"<ExceptionChain><Error><Code type=\"string\">X</Code></Error></ExceptionChain>",
  };
  for (const MString& text : notChains) {
    MException chain;
    chain.Add(RemoteError(u"Outer", text));
    ASSERT_EQ(chain.GetErrorCount(), 1) << Platform::Utf16ToUtf8(text.Str());
    EXPECT_EQ(chain.GetError(0)->GetCode(), MString(u"Outer"));
  }
}

TEST(ExceptionChainDocument, DocumentShape) {
  // A plain reader walks the nesting by hand, so the layout is pinned independently of
  // ReadExceptionChainDocument. The first Error holds the root cause.
  MInFilerTaggedXml reader(ChainDocument(ThreeErrorChain()), u"ExceptionChain", nullptr);
  ASSERT_TRUE(reader.IntoElem(u"Exception"));
  ASSERT_TRUE(reader.IntoElem(u"Error"));
  MString code;
  EXPECT_TRUE(reader.ReadString(u"Code", code, MString()));
  EXPECT_EQ(code, MString(u"MTextFile.ReadString:FileBad"));
}

}  // namespace
