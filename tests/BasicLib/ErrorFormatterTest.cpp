// Choosing the user text of a chain by scored rules, with its code list and its
// ExceptionChain document; the string-table loader behind resource texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MMatchingRule.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "BasicLib/MResourceLocale.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Text/StringTable.h"

namespace {

// Pairs are added in the given order, and AddParameter ignores a name already present, so a
// repeated name would keep its first value.
MError Coded(const char16_t* code, std::vector<std::pair<const char16_t*, const char16_t*>> parameters = {}) {
  MError error{MString(code)};
  for (const auto& [name, value] : parameters) error.AddParameter(name, MString(value));
  return error;
}

// The order of the list is the meaning of the chain: the first error becomes index 0, the root
// cause, and the last becomes the outermost error. Rule scoring, the code list and the choice
// among remote chains depend on this order.
MException Chain(const std::vector<MError>& errors) {
  MException chain;
  for (const MError& error : errors) chain.Add(error);
  return chain;
}

// An error carrying a remote chain, as an MErrorCom does.
class RemoteError : public MError {
 public:
  RemoteError(const MString& code, const MString& remote) : MError(code), m_remote(remote) {}
  MString GetRemoteExceptionChain() const override { return m_remote; }
  // Has to return the derived class. Tests hand RemoteError to a chain as a temporary, so the
  // chain must keep a copy, and a copy cut down to MError would answer an empty remote chain.
  RemoteError* Clone() const override { return new RemoteError(*this); }

 private:
  MString m_remote;
};

// A formatter list of its own, so that the process-wide one stays untouched.
class FormatterTest : public ::testing::Test {
 protected:
  // The list receives only the address of m_mapped, so rules and defaults that a test sets
  // afterwards are seen by the next Format.
  FormatterTest() { m_list.AddFormatter(&m_mapped); }

  // Both codes filled make a pair rule, with the deeper error first. An empty second makes a rule
  // for the root, and an empty first makes a single rule for an error outside the root.
  void Rule(const char16_t* first, const char16_t* second, const char16_t* text) {
    m_mapped.AddRule(first, second, MErrorMessageTrivial(text));
  }

  MErrorFormatter m_list;
  MErrorFormatterMapped m_mapped;
};

TEST_F(FormatterTest, RulesScoreRootOverPairOverSingleOverDefault) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*>> rules;
    const char16_t* expected;
  };
  // Within a case the winning rule often comes last, as the root rule does in the first one, so
  // the order of registration can't be what decides between the kinds. For two pair rules the
  // position in the chain decides: Middle/Outer beats Root/Middle although it is added later.
  const Case cases[] = {
      {"root beats an outer rule",
       {{u"", u"Outer", u"outer"}, {u"Root", u"Middle", u"pair"}, {u"Root", u"", u"root ${p}"}},
       u"root 0"},
      {"pair beats a single rule", {{u"", u"Outer", u"outer"}, {u"Root", u"Middle", u"pair ${p} ${q}"}}, u"pair 0 1"},
      {"pair looks from the outermost error",
       {{u"Root", u"Middle", u"root-middle"}, {u"Middle", u"Outer", u"middle-outer"}},
       u"middle-outer"},
      {"single rule of the outermost error", {{u"", u"Middle", u"middle"}, {u"", u"Outer", u"outer ${q}"}}, u"outer 2"},
      {"single rules never see the root", {{u"", u"Root", u"root"}}, u"default ${p}"},
      {"unregistered codes fall to the default", {{u"Other", u"", u"other"}}, u"default ${p}"},
  };
  for (const Case& c : cases) {
    // Each case gets its own list and mapped formatter instead of the fixture's, as rules can't be
    // taken back and would leak into the next case.
    MErrorFormatter list;
    MErrorFormatterMapped mapped;
    // The placeholder shows which way a text came. Root carries p=0, so "default ${p}" in the
    // result means that the default answered and nothing was substituted.
    mapped.SetDefault(MErrorMessageTrivial(u"default ${p}"));
    for (const auto& [first, second, text] : c.rules) mapped.AddRule(first, second, MErrorMessageTrivial(text));
    list.AddFormatter(&mapped);
    // The values tell which errors supplied the parameters. Root/Middle gives p=0 and q=1, so
    // "pair 0 1"; the single rule for Outer gives q=2, so "outer 2" and not Middle's 1.
    const MException chain =
        Chain({Coded(u"Root", {{u"p", u"0"}}), Coded(u"Middle", {{u"q", u"1"}}), Coded(u"Outer", {{u"q", u"2"}})});
    EXPECT_EQ(list.Format(chain), MString(c.expected)) << c.name;
  }
}

// Parameters of both matched errors are merged with the deeper error first. Both have "shared", so
// Root's value stays and Outer's is dropped, while "own" exists only on Outer and is still found.
// Hence "root/x".
TEST_F(FormatterTest, PairRuleKeepsTheEarlierErrorsValueForASharedName) {
  Rule(u"Root", u"Outer", u"${shared}/${own}");
  const MException chain =
      Chain({Coded(u"Root", {{u"shared", u"root"}}), Coded(u"Outer", {{u"shared", u"outer"}, {u"own", u"x"}})});
  EXPECT_EQ(m_list.Format(chain), MString(u"root/x"));
}

TEST_F(FormatterTest, FirstRegistrationOfAKeyWins) {
  Rule(u"Root", u"", u"first");
  Rule(u"Root", u"", u"second");
  EXPECT_EQ(m_list.Format(Chain({Coded(u"Root")})), MString(u"first"));
}

// An error without a code must not match a rule whose key is empty too; otherwise one such rule
// would catch every uncoded error. Both errors here have empty codes, and the text still comes
// from the default.
TEST_F(FormatterTest, EmptyCodesTakePartInNoRule) {
  Rule(u"", u"", u"empty key");
  m_mapped.SetDefault(MErrorMessageTrivial(u"default"));
  EXPECT_EQ(m_list.Format(Chain({MError(), MError()})), MString(u"default"));
}

TEST_F(FormatterTest, NothingRegisteredGivesTheFallbackText) {
  EXPECT_EQ(m_list.Format(Chain({Coded(u"Root")})), MString(kErrorFormatterFallbackText));
  // With no formatter added the list still looks at remote chains, but Root carries none, so this
  // ends at the same fallback as a mapped formatter without rules or default.
  MErrorFormatter remoteOnly;
  EXPECT_EQ(remoteOnly.Format(Chain({Coded(u"Root")})), MString(kErrorFormatterFallbackText));
}

TEST(ParameterSubstitutionTest, PlaceholdersAreFilledOnce) {
  struct Case {
    const char16_t* text;
    std::vector<std::pair<const char16_t*, const char16_t*>> parameters;
    const char16_t* expected;
  };
  // The expected texts need one pass over the original text, with inserted values left unread.
  // Filling name by name would break "${a}${b}" with a="${b}${b}" and b="${a}": a first gives
  // "${b}${b}${b}", then b gives "${a}${a}${a}" instead of "${b}${b}${a}". Openings without a
  // known name or without a closing brace stay as they are, yet a valid placeholder inside is
  // still filled, so "${${a}}" becomes "${A}".
  const Case cases[] = {
      {u"Hardware alarm: Probe ${SerialNumber} has broken LED(s): ${BrokenLeds}.",
       {{u"SerialNumber", u"P-17"}, {u"BrokenLeds", u"3, 4"}},
       u"Hardware alarm: Probe P-17 has broken LED(s): 3, 4."},
      {u"${a}${a}", {{u"a", u"x"}}, u"xx"},
      {u"${missing} stays", {{u"a", u"x"}}, u"${missing} stays"},
      {u"${a}", {{u"a", u"<${a}>"}}, u"<${a}>"},  // not expanded again
      {u"${a}", {{u"a", u"${b}"}, {u"b", u"B"}}, u"${b}"},  // no value is searched for a name
      {u"${b}", {{u"a", u"A"}, {u"b", u"${a}"}}, u"${a}"},
      {u"${a}${b}", {{u"a", u"${b}${b}"}, {u"b", u"${a}"}}, u"${b}${b}${a}"},
      {u"${", {{u"a", u"A"}}, u"${"},
      {u"${a", {{u"a", u"A"}}, u"${a"},
      {u"${${a}}", {{u"a", u"A"}}, u"${A}"},
      {u"${} ${a}", {{u"a", u"A"}}, u"${} A"},
  };
  for (const Case& c : cases) {
    MError::ParameterMap parameters;
    for (const auto& [name, value] : c.parameters) parameters.emplace(MString(name), MString(value));
    EXPECT_EQ(MErrorFormatter::SubstituteParameters(c.text, parameters), MString(c.expected));
  }
}

TEST_F(FormatterTest, DefaultMessageKeepsItsPlaceholders) {
  m_mapped.SetDefault(MErrorMessageTrivial(u"Failed: ${p}"));
  // Root does carry p=1, but a default stands for no matched error, so its text comes out
  // unfilled. Texts passed to SetDefault should therefore not rely on placeholders.
  EXPECT_EQ(m_list.Format(Chain({Coded(u"Root", {{u"p", u"1"}})})), MString(u"Failed: ${p}"));
}

// Answers a fixed score and text.
class FixedFormatter : public IErrorFormatterRuleBased {
 public:
  FixedFormatter(uint32_t score, const char16_t* text, bool raise = false)
      : m_score(score), m_text(text), m_raise(raise) {}
  // Each output is optional: entry and score are written only when the caller passed a pointer.
  // Parameters and keys get nothing beyond the reset.
  void Match(const MException&, std::unique_ptr<ErrorMessageProxy>* entry, uint32_t* score, ParameterMap* parameters,
             KeyList* keys) const override {
    // Comes before the throw, so that a raising formatter doesn't skip the reset either.
    ResetOutputs(entry, score, parameters, keys);
    if (m_raise) throw MException(MError(u"FixedFormatter.Match:Broken"));
    // The caller's unique_ptr takes ownership of the new message and frees whatever it held
    // before.
    if (entry != nullptr) entry->reset(new MErrorMessageTrivial(m_text));
    if (score != nullptr) *score = m_score;
  }

 private:
  uint32_t m_score;
  MString m_text;
  bool m_raise;
};

TEST(FormatterListTest, EqualScoresKeepTheEarlierFormatter) {
  MErrorFormatter list;
  FixedFormatter first(700, u"first");
  FixedFormatter second(700, u"second");
  FixedFormatter lower(699, u"lower");
  // Added out of score order on purpose. 699 leads at first, 700 replaces it, and the second 700
  // doesn't, because a later formatter must score strictly higher to take over.
  list.AddFormatter(&lower);
  list.AddFormatter(&first);
  list.AddFormatter(&second);
  EXPECT_EQ(list.Format(Chain({Coded(u"X")})), MString(u"first"));
}

TEST(FormatterListTest, AFormatterThatRaisesIsSkipped) {
  MErrorFormatter list;
  // Its score of 5000 would beat 10 if Match got as far as setting it. Being first in the list, it
  // also shows that the search goes on after the exception instead of ending there.
  FixedFormatter raising(5000, u"never", true);
  FixedFormatter working(10, u"working");
  list.AddFormatter(&raising);
  list.AddFormatter(&working);
  EXPECT_EQ(list.Format(Chain({Coded(u"X")})), MString(u"working"));
}

TEST_F(FormatterTest, CodeListRunsFromTheOutermostError) {
  // The list is built from the last error to the first, an error without a code gets no line, and
  // parameters follow the order of their names, not the order of adding, so A precedes B. Root
  // keeps its empty brackets.
  const MException chain = Chain({Coded(u"Root"), MError(), Coded(u"Outer", {{u"B", u"2"}, {u"A", u"1"}})});
  MString codes;
  m_list.Format(chain, &codes);
  EXPECT_EQ(codes, MString(u"Outer ($A=\"1\", $B=\"2\")\nRoot ()"));
}

TEST(FormatterListTest, FormattingAndAddingRunOnAnyThread) {
  MErrorFormatter list;
  std::vector<std::unique_ptr<FixedFormatter>> added;
  // All formatters exist before a thread starts, and this vector owns them because the list takes
  // plain pointers. Scores rise from 100 to 119, so each addition may change the winner while the
  // text stays the same.
  for (int i = 0; i < 20; ++i) added.push_back(std::make_unique<FixedFormatter>(100 + i, u"added"));
  const MException chain = Chain({Coded(u"Root", {{u"p", u"1"}})});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&list, &chain] {
      for (int i = 0; i < 50; ++i) {
        MString codes;
        MString xml;
        const MString text = list.Format(chain, &codes, &xml);
        // Either text is right, depending on whether the main thread has added its first formatter
        // yet. The code list doesn't depend on formatters and must be the same in every round.
        EXPECT_TRUE(text == MString(u"added") || text == MString(kErrorFormatterFallbackText));
        EXPECT_EQ(codes, MString(u"Root ($p=\"1\")"));
      }
    });
  }
  for (auto& formatter : added) list.AddFormatter(formatter.get());
  // Joining comes before the last check and before the locals go away, since the threads hold
  // references to list and chain.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(list.Format(chain), MString(u"added"));
}

// The ExceptionChain document read back: the codes of "Exception", the codes of
// "MatchingRule" and its message.
struct ReadBack {
  // Stays false unless the "Exception" element was entered, read and left again; tests assert it
  // before they look at the other fields.
  bool ok = false;
  std::vector<MString> exceptionCodes;
  bool hasRule = false;
  std::vector<MString> ruleCodes;
  MString message;
};

// Steps through the elements in the order they were written: "Exception" first, then the optional
// "MatchingRule" with its Error elements ahead of "Message".
ReadBack ReadDocument(const MString& xml) {
  ReadBack result;
  MInFilerTaggedXml reader(xml, u"ExceptionChain", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);
  MException chain;
  // The calls depend on each other and stop at the first failure. Without OutOfElem the reader
  // would look for "MatchingRule" inside "Exception".
  if (!pair.IntoElem(u"Exception") || !chain.ReadImpTagged(pair) || !pair.OutOfElem()) return result;
  for (int32_t i = 0; i < chain.GetErrorCount(); ++i) result.exceptionCodes.push_back(chain.GetError(i)->GetCode());
  result.ok = true;
  // Read element by element rather than through MMatchingRule, whose ReadTagged refuses a rule
  // without an Error. A default message writes just such a rule, and it has to be visible here.
  if (pair.IntoElem(u"MatchingRule")) {
    result.hasRule = true;
    // The number of keys isn't known beforehand, so the loop ends with the first ReadTagged that
    // finds no further "Error". A fresh MError per round keeps data of the previous key out.
    for (;;) {
      MError error;
      if (!error.ReadTagged(pair, u"Error")) break;
      result.ruleCodes.push_back(error.GetCode());
    }
    pair.ReadString(u"Message", result.message, MString());
    pair.OutOfElem();
  }
  return result;
}

TEST_F(FormatterTest, DocumentHoldsTheChainAndTheMatchedKeys) {
  Rule(u"Root", u"Outer", u"pair text");
  const MException chain = Chain({Coded(u"Root", {{u"p", u"1"}}), Coded(u"Outer")});
  MString xml;
  // Asking for the document without the code list is allowed: null is passed for the output that
  // isn't wanted.
  EXPECT_EQ(m_list.Format(chain, nullptr, &xml), MString(u"pair text"));
  const ReadBack doc = ReadDocument(xml);
  ASSERT_TRUE(doc.ok) << Platform::Utf16ToUtf8(xml.Str());
  EXPECT_EQ(doc.exceptionCodes, (std::vector<MString>{u"Root", u"Outer"}));
  EXPECT_TRUE(doc.hasRule);
  EXPECT_EQ(doc.ruleCodes, (std::vector<MString>{u"Root", u"Outer"}));
  EXPECT_EQ(doc.message, MString(u"pair text"));
}

TEST_F(FormatterTest, DefaultMessageDocumentHasOnlyTheMessageInItsRule) {
  m_mapped.SetDefault(MErrorMessageTrivial(u"default"));
  MString xml;
  m_list.Format(Chain({Coded(u"Root"), Coded(u"Outer")}), nullptr, &xml);
  const ReadBack doc = ReadDocument(xml);
  ASSERT_TRUE(doc.ok);
  EXPECT_EQ(doc.exceptionCodes, (std::vector<MString>{u"Root", u"Outer"}));
  EXPECT_TRUE(doc.hasRule);
  // No error was matched, so the rule element exists but holds no keys, only the message.
  EXPECT_TRUE(doc.ruleCodes.empty());
  EXPECT_EQ(doc.message, MString(u"default"));
}

TEST_F(FormatterTest, EmptyChainGetsTheDefaultAndAnEmptyException) {
  m_mapped.SetDefault(MErrorMessageTrivial(u"default"));
  // Filled beforehand to prove that Format clears the caller's string for an empty chain instead
  // of leaving the old content.
  MString codes = u"stale";
  MString xml;
  EXPECT_EQ(m_list.Format(MException(), &codes, &xml), MString(u"default"));
  EXPECT_TRUE(codes.IsEmpty());
  const ReadBack doc = ReadDocument(xml);
  ASSERT_TRUE(doc.ok);
  EXPECT_TRUE(doc.exceptionCodes.empty());
  EXPECT_EQ(doc.message, MString(u"default"));
}

// Builds what a called server would send back, with one fixed error in "Exception". Keys and
// message go into "MatchingRule", which withRule=false leaves out. The checks are EXPECT because
// ASSERT can't be used in a function that returns a value.
MString RemoteDocument(const std::vector<MString>& keys, const MString& message, bool withRule = true) {
  MOutFilerTaggedXml writer(u"ExceptionChain", nullptr);
  const MFilerTaggedPair pair(nullptr, &writer);
  EXPECT_TRUE(Chain({Coded(u"Callee.Root:Broken")}).WriteTagged(pair, u"Exception"));
  if (withRule) {
    EXPECT_TRUE(MMatchingRule(keys, message).WriteTagged(pair, u"MatchingRule"));
  }
  MString document;
  EXPECT_TRUE(writer.GetDocument(&document));
  return document;
}

TEST(RemoteFormatterTest, ShowsTheCalleesMessageWithDescriptionsAsKeys) {
  MErrorFormatterRemote remote;
  MException chain;
  chain.Add(Coded(u"Local.Root"));
  chain.Add(RemoteError(u"Outer", RemoteDocument({u"Callee.Root:Broken", u""}, u"The callee broke.")));
  std::unique_ptr<ErrorMessageProxy> entry;
  uint32_t score = 0;
  // Holds an old entry so that the test can see Match empty the map, not merely add nothing to it.
  IErrorFormatterRuleBased::ParameterMap parameters{{u"stale", u"x"}};
  IErrorFormatterRuleBased::KeyList keys;
  remote.Match(chain, &entry, &score, &parameters, &keys);
  EXPECT_EQ(score, kScoreRemote);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->GetText(), MString(u"The callee broke."));
  EXPECT_TRUE(parameters.empty());
  // Keys are the descriptions of the callee's rule errors, not their bare codes, so the empty
  // second key appears as "Unspecified error".
  EXPECT_EQ(keys, (std::vector<MString>{u"Callee.Root:Broken", u"Unspecified error"}));
}

TEST(RemoteFormatterTest, IgnoresChainsWithoutAUsableRule) {
  // Each text fails at a different point: no XML at all, a rule with a message but no Error, a
  // document without a rule, and a foreign root element.
  const MString unusable[] = {
      u"plain text from a foreign server",
      RemoteDocument({}, u"message without errors"),  // a rule needs at least one Error
      RemoteDocument({u"X"}, u"no rule", false),
      u"<Other><MatchingRule/></Other>",
  };
  MErrorFormatterRemote remote;
  for (const MString& text : unusable) {
    MException chain;
    chain.Add(RemoteError(u"Outer", text));
    std::unique_ptr<ErrorMessageProxy> entry;
    // Starts at 99 so that the 0 expected below must have been written by Match. The two null
    // arguments show that parameters and keys may be left out.
    uint32_t score = 99;
    remote.Match(chain, &entry, &score, nullptr, nullptr);
    EXPECT_EQ(score, 0u) << Platform::Utf16ToUtf8(text.Str());
    EXPECT_FALSE(entry);
  }
}

TEST(RemoteFormatterTest, TheOutermostUsableRemoteChainWinsAndLocalRootRulesOutscoreIt) {
  MException chain;
  chain.Add(Coded(u"Local.Root"));
  chain.Add(RemoteError(u"Inner", RemoteDocument({u"A"}, u"inner")));
  chain.Add(RemoteError(u"Outer", RemoteDocument({u"B"}, u"outer")));
  MErrorFormatter list;
  // No formatter has been added, so the list itself evaluates remote chains. Both documents are
  // usable, and the one on the later, outer error is taken.
  EXPECT_EQ(list.Format(chain), MString(u"outer"));

  MErrorFormatterMapped mapped;
  mapped.AddRule(u"Local.Root", u"", MErrorMessageTrivial(u"local"));
  list.AddFormatter(&mapped);
  // The same list and chain now give "local", so a rule on the local root code scores above
  // kScoreRemote.
  EXPECT_EQ(list.Format(chain), MString(u"local"));
}

TEST(MatchingRuleTest, ReadNeedsAtLeastOneError) {
  MOutFilerTaggedXml writer(u"Doc", nullptr);
  // A pair joins a reader and a writer; the side that isn't needed is null.
  const MFilerTaggedPair out(nullptr, &writer);
  ASSERT_TRUE(out.IntoElem(u"MatchingRule"));
  ASSERT_TRUE(out.WriteString(u"Message", u"only a message"));
  ASSERT_TRUE(out.OutOfElem());
  MString document;
  ASSERT_TRUE(writer.GetDocument(&document));
  MInFilerTaggedXml reader(document, u"Doc", nullptr);
  MMatchingRule rule;
  EXPECT_FALSE(rule.ReadTagged(MFilerTaggedPair(&reader, nullptr), u"MatchingRule"));
}

TEST(MatchingRuleTest, RoundTripKeepsEmptyKeys) {
  MOutFilerTaggedXml writer(u"Doc", nullptr);
  // The element name is the caller's choice, as long as the read below uses the same one. The
  // empty key must be written as an Error too, or "Code.X" would move to index 0.
  ASSERT_TRUE(MMatchingRule({u"", u"Code.X"}, u"text").WriteTagged(MFilerTaggedPair(nullptr, &writer), u"Rule"));
  MString document;
  ASSERT_TRUE(writer.GetDocument(&document));
  MInFilerTaggedXml reader(document, u"Doc", nullptr);
  MMatchingRule rule;
  ASSERT_TRUE(rule.ReadTagged(MFilerTaggedPair(&reader, nullptr), u"Rule"));
  ASSERT_EQ(rule.GetErrorCount(), 2);
  EXPECT_TRUE(rule.GetError(0)->GetCode().IsEmpty());
  EXPECT_EQ(rule.GetError(1)->GetCode(), MString(u"Code.X"));
  // An index equal to the count or below zero gives null rather than an exception, so callers can
  // test the pointer.
  EXPECT_EQ(rule.GetError(2), nullptr);
  EXPECT_EQ(rule.GetError(-1), nullptr);
  EXPECT_EQ(rule.GetMessage(), MString(u"text"));
}

// Points the loader at a module of its own for the test's duration.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_module = Platform::GetResourceModule(u"ErrorFormatterTest");
    MResourceLocale::SetResourceModule(m_module);
  }
  // The module is a static setting of MResourceLocale and outlives the fixture, so without this
  // reset later tests would go on reading this test's table.
  void TearDown() override { MResourceLocale::SetResourceModule(nullptr); }

  Platform::ResourceModuleHandle m_module = nullptr;
};

TEST_F(ResourceTest, LongTextsComeBackWhole) {
  // The lengths lie around 256 and just under 512, where a loader with a fixed or doubling buffer
  // would cut the text, and 1500 needs several doublings.
  for (const size_t length : {1u, 254u, 255u, 256u, 300u, 511u, 1500u}) {
    std::u16string text(length, u'x');
    // A different last character reveals a text that lost its end. Every length is at least 1, as
    // back() needs a character.
    text.back() = u'!';
    Platform::AddStringResource(m_module, 42, text);
    EXPECT_EQ(MResourceLocale::LoadStringResource(42).Str(), text) << length;
  }
}

TEST_F(ResourceTest, MissingIdRaisesLoadStringWithTheSystemError) {
  try {
    MResourceLocale::LoadStringResource(4711);
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "no exception";
  } catch (const MException& caught) {
    ASSERT_EQ(caught.GetErrorCount(), 1);
    EXPECT_EQ(caught.GetError(0)->GetCode(), MString(u"MResourceLocale.LoadStringResource:LoadString"));
    EXPECT_EQ(caught.GetError(0)->GetParameters().at(u"win32ErrorCode"), MString(u"1814"));
  }
}

TEST_F(ResourceTest, NoModuleSetReadsTheProgramsTable) {
  Platform::AddStringResource(Platform::ProgramModule(), 43, u"program text");
  // The same id sits in both tables with different texts, so the result shows which table was
  // read: the module that is set goes first, and null leads back to the program's own.
  Platform::AddStringResource(m_module, 43, u"satellite text");
  EXPECT_EQ(MResourceLocale::LoadStringResource(43), MString(u"satellite text"));
  MResourceLocale::SetResourceModule(nullptr);
  EXPECT_EQ(MResourceLocale::LoadStringResource(43), MString(u"program text"));
}

TEST_F(ResourceTest, ResourceRulesFillTheirTextAndAMissingTextFallsBack) {
  Platform::AddStringResource(m_module, 9101, u"Camera ${code} failed.");
  // Class name and number are joined by a dot into the code "VelaErrorCode.2111" that the chain
  // below carries. The rules go into the shared instance and not into this test's list, so other
  // tests should avoid these codes.
  RegisterMappedMessage(u"VelaErrorCode", u"2111", u"", 9101);
  RegisterMappedMessage(u"VelaErrorCode", u"2112", u"", 9102);  // no text for 9102
  MErrorFormatter list;
  list.AddFormatter(&MErrorFormatterResource::GetInstance());
  EXPECT_EQ(list.Format(Chain({Coded(u"VelaErrorCode.2111", {{u"code", u"7"}})})), MString(u"Camera 7 failed."));
  EXPECT_EQ(list.Format(Chain({Coded(u"VelaErrorCode.2112")})), MString(kErrorFormatterFallbackText));
}

}  // namespace
