/*
 * Chooses one user text for an exception chain by letting formatters compete on a score. Format
 * runs Match on each listed formatter under the list's mutex, keeps the best entry with its
 * parameters and keys, and fills the placeholders in its text. The mapped formatter looks up code
 * texts of the chain in a rule table, while the remote one rereads a rule recorded in an
 * ExceptionChain document. Format can write such a document itself, so a text chosen in one
 * process can be shown again in another.
 */
#include "BasicLib/MErrorFormatter.h"

#include <string>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MMatchingRule.h"
#include "BasicLib/MMutexGuard.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "BasicLib/MResourceLocale.h"

namespace {

const char kClassName[] = "MErrorFormatter";

// The index must lie within the chain, because GetError answers null outside it. The reference
// lives as long as the error it comes from.
const MString& CodeAt(const MException& exception, int32_t index) { return exception.GetError(index)->GetCode(); }

// Writes just the outputs the caller asked for. The entry is cloned because found may belong to a
// rule table or be a local of the caller. A null found leaves the entry as ResetOutputs left it;
// if that result stays the best, Format keeps its fallback text.
void Fill(const ErrorMessageProxy* found, uint32_t foundScore, IErrorFormatterRuleBased::ParameterMap&& foundParameters,
          IErrorFormatterRuleBased::KeyList&& foundKeys, std::unique_ptr<ErrorMessageProxy>* entry,
          uint32_t* score, IErrorFormatterRuleBased::ParameterMap* parameters,
          IErrorFormatterRuleBased::KeyList* keys) {
  if (entry != nullptr && found != nullptr) entry->reset(found->Clone());
  if (score != nullptr) *score = foundScore;
  if (parameters != nullptr) *parameters = std::move(foundParameters);
  if (keys != nullptr) *keys = std::move(foundKeys);
}

}  // namespace

void IErrorFormatterRuleBased::ResetOutputs(std::unique_ptr<ErrorMessageProxy>* entry, uint32_t* score,
                                            ParameterMap* parameters, KeyList* keys) {
  if (entry != nullptr) entry->reset();
  if (score != nullptr) *score = 0;
  if (parameters != nullptr) parameters->clear();
  if (keys != nullptr) keys->clear();
}

// ---- mapped rules ----

void MErrorFormatterMapped::AddRule(const MString& first, const MString& second, const ErrorMessageProxy& entry) {
  auto key = std::make_pair(first, second);
  if (m_rules.find(key) != m_rules.end()) return;
  // The clone has an owner before the map is touched, so it is freed if the insertion throws.
  std::unique_ptr<ErrorMessageProxy> copy(entry.Clone());
  m_rules.emplace(std::move(key), std::move(copy));
}

// Clone runs before reset, so a clone that throws leaves the old default in place.
void MErrorFormatterMapped::SetDefault(const ErrorMessageProxy& entry) { m_default.reset(entry.Clone()); }

// The pointer stays valid while the formatter lives, since rules are neither removed nor replaced
// and map nodes do not move.
const ErrorMessageProxy* MErrorFormatterMapped::Find(const MString& first, const MString& second) const {
  const auto found = m_rules.find(std::make_pair(first, second));
  return found == m_rules.end() ? nullptr : found->second.get();
}

void MErrorFormatterMapped::Match(const MException& exception, std::unique_ptr<ErrorMessageProxy>* entry,
                                  uint32_t* score, ParameterMap* parameters, KeyList* keys) const {
  ResetOutputs(entry, score, parameters, keys);
  const int32_t count = exception.GetErrorCount();
  const MString empty;

  // Index 0 is the root cause. Rule kinds are tried in falling score order and the first hit
  // returns, so a root rule hides any pair rule that would also fit. The test for an empty code
  // keeps the lookup from asking for the key (empty, empty).
  if (count > 0 && !CodeAt(exception, 0).IsEmpty()) {
    const MString& root = CodeAt(exception, 0);
    if (const ErrorMessageProxy* found = Find(root, empty)) {
      Fill(found, kScoreRootRule, ParameterMap(exception.GetError(0)->GetParameters()), KeyList{root, empty}, entry,
           score, parameters, keys);
      return;
    }
  }

  // Prefers the outermost later error, and for it the nearest earlier one. With codes A, B, C the
  // lookups are (B, C), (A, C), (A, B).
  for (int32_t i = count - 1; i >= 1; --i) {
    const MString& later = CodeAt(exception, i);
    if (later.IsEmpty()) continue;
    for (int32_t j = i - 1; j >= 0; --j) {
      const MString& earlier = CodeAt(exception, j);
      if (earlier.IsEmpty()) continue;
      if (const ErrorMessageProxy* found = Find(earlier, later)) {
        // The earlier error's value wins for a name both carry.
        ParameterMap merged(exception.GetError(j)->GetParameters());
        for (const auto& parameter : exception.GetError(i)->GetParameters()) merged.insert(parameter);
        Fill(found, kScorePairRule, std::move(merged), KeyList{earlier, later}, entry, score, parameters, keys);
        return;
      }
    }
  }

  // Outermost first again, and index 0 is left out: with codes A, B, C only C and B are tried. A
  // rule for the root has its code in the first key place instead.
  for (int32_t i = count - 1; i >= 1; --i) {
    const MString& code = CodeAt(exception, i);
    if (code.IsEmpty()) continue;
    if (const ErrorMessageProxy* found = Find(empty, code)) {
      Fill(found, kScoreSingleRule, ParameterMap(exception.GetError(i)->GetParameters()), KeyList{empty, code},
           entry, score, parameters, keys);
      return;
    }
  }

  // The default brings no parameters, so placeholders in its text stay as written.
  Fill(m_default.get(), kScoreDefault, ParameterMap(), KeyList(), entry, score, parameters, keys);
}

// ---- string-table rules ----

MString MErrorFormatterResource::ErrorMessageResource::GetText() const {
  // The string is loaded on each call and not at registration, so a missing id first shows when
  // Format asks for the text.
  return MResourceLocale::LoadStringResource(m_id);
}

MErrorFormatterResource& MErrorFormatterResource::GetInstance() {
  static MErrorFormatterResource* instance = new MErrorFormatterResource();  // used until the process ends
  return *instance;
}

void MErrorFormatterResource::SetDefaultMessage(uint32_t id) { GetInstance().SetDefault(ErrorMessageResource(id)); }

void RegisterMappedMessage(const char16_t* className, const char16_t* methodName, const char16_t* keyWord,
                           uint32_t id) {
  // The empty second text makes this a root rule: class A, method B and word C give the key
  // ("A.B:C", ""), which matches only when the chain's first error has that code. Filling the
  // table does not add the formatter to the MErrorFormatter list; AddFormatter does that.
  MErrorFormatterResource::GetInstance().AddRule(MError::MakeCode(className, methodName, keyWord), MString(),
                                                 ErrorMessageResource(id));
}

// ---- remote chains ----

void MErrorFormatterRemote::Match(const MException& exception, std::unique_ptr<ErrorMessageProxy>* entry,
                                  uint32_t* score, ParameterMap* parameters, KeyList* keys) const {
  ResetOutputs(entry, score, parameters, keys);
  // Searches from the outermost error inward and takes the first document with a readable rule.
  // Without one the score stays 0, which cannot win in Format.
  for (int32_t i = exception.GetErrorCount() - 1; i >= 0; --i) {
    const MString remote = exception.GetError(i)->GetRemoteExceptionChain();
    if (remote.IsEmpty()) continue;
    MInFilerTaggedXml reader(remote, u"ExceptionChain", nullptr);
    MMatchingRule rule;
    if (!rule.ReadTagged(MFilerTaggedPair(&reader, nullptr), u"MatchingRule")) continue;
    KeyList descriptions;
    for (int32_t k = 0; k < rule.GetErrorCount(); ++k) descriptions.push_back(rule.GetError(k)->GetDescription());
    const MErrorMessageTrivial message(rule.GetMessage());
    // Format records the text after substitution, so no parameters go with it. Fill clones the
    // message, which is a local and ends with this block.
    Fill(&message, kScoreRemote, ParameterMap(), std::move(descriptions), entry, score, parameters, keys);
    return;
  }
}

// ---- the list ----

namespace {

// Built before any thread runs.
struct StartupRegistration {
  StartupRegistration() {
    RegisterClassName(kClassName);
    MErrorFormatter::GetInstance();
  }
};
const StartupRegistration g_startupRegistration;

}  // namespace

MErrorFormatter& MErrorFormatter::GetInstance() {
  static MErrorFormatter* instance = new MErrorFormatter();  // used until the process ends
  return *instance;
}

// The list points into this very object, which is sound because the class cannot be copied. Being
// first, the remote formatter wins ties.
MErrorFormatter::MErrorFormatter() { m_formatters.push_back(&m_remote); }

void MErrorFormatter::AddFormatter(IErrorFormatterRuleBased* formatter) {
  // Format holds the same mutex while it walks the list, so this push cannot move the vector's
  // storage under that loop.
  MMutexGuard lock(m_mutex);
  m_formatters.push_back(formatter);
}

MString MErrorFormatter::SubstituteParameters(const MString& text, const MError::ParameterMap& parameters) {
  // One pass over the template: a value is copied, never searched again, so a value that
  // holds a placeholder cannot grow the text from one parameter into the next.
  const std::u16string& source = text.Str();
  std::u16string result;
  size_t done = 0;
  size_t open = 0;
  while ((open = source.find(u"${", done)) != std::u16string::npos) {
    const size_t close = source.find(u'}', open + 2);
    // An unclosed "${" ends the search; the append after the loop copies it with the rest of the
    // text.
    if (close == std::u16string::npos) break;
    const auto found = parameters.find(MString(source.substr(open + 2, close - open - 2)));
    if (found == parameters.end()) {
      // Unknown placeholders stay as written; a placeholder may still start inside one.
      result.append(source, done, open + 2 - done);
      // Only the "${" is passed over. With b = 2, "${a${b}" first yields the unknown name "a${b",
      // then the inner placeholder is found and the result is "${a2".
      done = open + 2;
      continue;
    }
    result.append(source, done, open - done);
    result += found->second.Str();
    done = close + 1;
  }
  result.append(source, done, std::u16string::npos);
  return MString(std::move(result));
}

MString MErrorFormatter::MakeCodeList(const MException& exception) {
  std::u16string list;
  for (int32_t i = exception.GetErrorCount() - 1; i >= 0; --i) {
    const MError* error = exception.GetError(i);
    if (error->GetCode().IsEmpty()) continue;
    // Testing the list and not the index keeps skipped errors from leaving blank lines.
    if (!list.empty()) list += u'\n';
    list += error->GetCode().Str();
    // The brackets appear even without parameters: code "A.B:C" gives "A.B:C ()", and with x = 1
    // it gives "A.B:C ($x="1")".
    list += u" (";
    bool first = true;
    for (const auto& [name, value] : error->GetParameters()) {
      if (!first) list += u", ";
      first = false;
      list += u"$" + name.Str() + u"=\"" + value.Str() + u"\"";
    }
    list += u')';
  }
  return MString(std::move(list));
}

MString MErrorFormatter::Format(const MException& exception, MString* codes, MString* xml) {
  static MDiagnosticsLocation location(kClassName, "Format");
  MString text(kErrorFormatterFallbackText);
  {
    MMutexGuard lock(m_mutex);
    std::unique_ptr<ErrorMessageProxy> bestEntry;
    uint32_t bestScore = 0;
    IErrorFormatterRuleBased::ParameterMap bestParameters;
    IErrorFormatterRuleBased::KeyList bestKeys;

    for (IErrorFormatterRuleBased* formatter : m_formatters) {
      // Fresh outputs for each formatter, so a Match that raises halfway cannot spoil the best
      // result so far.
      std::unique_ptr<ErrorMessageProxy> entry;
      uint32_t score = 0;
      IErrorFormatterRuleBased::ParameterMap parameters;
      IErrorFormatterRuleBased::KeyList keys;
      try {
        formatter->Match(exception, &entry, &score, &parameters, &keys);
      } catch (const MException& caught) {
        // A formatter that raises an MException drops out and the others still compete; other
        // exception types leave Format.
        DismissError(location, this, __LINE__, caught);
        continue;
      }
      // Strictly greater, so the earlier formatter keeps a tie and a score of 0 never wins. A
      // remote text at 500 beats a mapped default at 1 but gives way to a root rule at 2000.
      if (score > bestScore) {
        bestEntry = std::move(entry);
        bestScore = score;
        bestParameters = std::move(parameters);
        bestKeys = std::move(keys);
      }
    }

    if (bestEntry) {
      try {
        text = SubstituteParameters(bestEntry->GetText(), bestParameters);
      } catch (const MException& caught) {
        DismissError(location, this, __LINE__, caught);
      }
    }

    if (xml != nullptr) {
      *xml = MString();
      MOutFilerTaggedXml writer(u"ExceptionChain", nullptr);
      const MFilerTaggedPair pair(nullptr, &writer);
      // The rule is written after the chain and holds the final text, which may be the fallback.
      // If either write fails, the output stays the empty string set above.
      if (exception.WriteTagged(pair, u"Exception") && MMatchingRule(bestKeys, text).WriteTagged(pair, u"MatchingRule")) {
        MString document;
        if (writer.GetDocument(&document)) *xml = std::move(document);
      }
    }
  }
  if (codes != nullptr) *codes = MakeCodeList(exception);
  return text;
}
