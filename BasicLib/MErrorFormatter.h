#pragma once
// Turns an exception chain into one user text chosen by scored rules, plus the list of
// codes and the ExceptionChain document that records the chain and the chosen rule.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MMutex.h"
#include "BasicLib/MString.h"

class IErrorFormatterRuleBased {
 public:
  // A message entry: a literal text or a string-table text.
  class ErrorMessageProxy {
   public:
    virtual ~ErrorMessageProxy() = default;
    virtual MString GetText() const = 0;
    // A new heap copy owned by the caller.
    virtual ErrorMessageProxy* Clone() const = 0;
  };

  using ParameterMap = MError::ParameterMap;
  using KeyList = std::vector<MString>;

  virtual ~IErrorFormatterRuleBased() = default;

  // Each output that is given is reset first (no entry, score 0, empty map and list),
  // then filled. The entry is a fresh clone owned by the caller.
  virtual void Match(const MException& exception, std::unique_ptr<ErrorMessageProxy>* entry, uint32_t* score,
                     ParameterMap* parameters, KeyList* keys) const = 0;

 protected:
  static void ResetOutputs(std::unique_ptr<ErrorMessageProxy>* entry, uint32_t* score, ParameterMap* parameters,
                           KeyList* keys);
};

using ErrorMessageProxy = IErrorFormatterRuleBased::ErrorMessageProxy;

// Scores of the rules.
constexpr uint32_t kScoreRootRule = 2000;
constexpr uint32_t kScorePairRule = 1500;
constexpr uint32_t kScoreSingleRule = 1000;
constexpr uint32_t kScoreRemote = 500;
constexpr uint32_t kScoreDefault = 1;

class MErrorMessageTrivial : public ErrorMessageProxy {
 public:
  explicit MErrorMessageTrivial(const MString& text) : m_text(text) {}
  MString GetText() const override { return m_text; }
  MErrorMessageTrivial* Clone() const override { return new MErrorMessageTrivial(*this); }

 private:
  MString m_text;
};

// Rules keyed by two code texts (either may be empty), plus a default entry.
class MErrorFormatterMapped : public IErrorFormatterRuleBased {
 public:
  MErrorFormatterMapped() = default;
  MErrorFormatterMapped(const MErrorFormatterMapped&) = delete;
  MErrorFormatterMapped& operator=(const MErrorFormatterMapped&) = delete;

  // The first registration of a key wins; later ones are ignored.
  void AddRule(const MString& first, const MString& second, const ErrorMessageProxy& entry);
  // Replaces the default entry.
  void SetDefault(const ErrorMessageProxy& entry);

  // Root (code, empty) 2000; pair (earlier, later) 1500; single (empty, non-root) 1000;
  // default 1. Errors with an empty code take part in no rule.
  void Match(const MException& exception, std::unique_ptr<ErrorMessageProxy>* entry, uint32_t* score,
             ParameterMap* parameters, KeyList* keys) const override;

 private:
  struct KeyLess {
    bool operator()(const std::pair<MString, MString>& a, const std::pair<MString, MString>& b) const {
      const int first = a.first.Compare(b.first);
      if (first != 0) return first < 0;
      return a.second.Compare(b.second) < 0;
    }
  };

  const ErrorMessageProxy* Find(const MString& first, const MString& second) const;

  std::map<std::pair<MString, MString>, std::unique_ptr<ErrorMessageProxy>, KeyLess> m_rules;
  std::unique_ptr<ErrorMessageProxy> m_default;
};

// The mapped formatter whose entries are string-table texts; one per process.
class MErrorFormatterResource : public MErrorFormatterMapped {
 public:
  class ErrorMessageResource : public ErrorMessageProxy {
   public:
    explicit ErrorMessageResource(uint32_t id) : m_id(id) {}
    // Raises when the string table lacks the id.
    MString GetText() const override;
    ErrorMessageResource* Clone() const override { return new ErrorMessageResource(*this); }
    uint32_t GetId() const { return m_id; }

   private:
    uint32_t m_id;
  };

  // Created on first use and never destroyed.
  static MErrorFormatterResource& GetInstance();
  static void SetDefaultMessage(uint32_t id);

 private:
  MErrorFormatterResource() = default;
};

using ErrorMessageResource = MErrorFormatterResource::ErrorMessageResource;

// A root-error rule of the resource formatter: the code is built from class, method and
// key word; the text is string-table entry `id`.
void RegisterMappedMessage(const char16_t* className, const char16_t* methodName, const char16_t* keyWord,
                           uint32_t id);

// Shows again the user text that another framework process chose for a remote chain.
class MErrorFormatterRemote : public IErrorFormatterRuleBased {
 public:
  void Match(const MException& exception, std::unique_ptr<ErrorMessageProxy>* entry, uint32_t* score,
             ParameterMap* parameters, KeyList* keys) const override;
};

// The process-wide formatter list; the remote formatter is always first.
class MErrorFormatter {
 public:
  static MErrorFormatter& GetInstance();

  MErrorFormatter();
  MErrorFormatter(const MErrorFormatter&) = delete;
  MErrorFormatter& operator=(const MErrorFormatter&) = delete;

  // Not owned; the formatter must live as long as the list.
  void AddFormatter(IErrorFormatterRuleBased* formatter);

  // The user text of the best-scoring formatter (earlier wins ties), or the fallback
  // text when none scores or its text cannot be had. `codes` receives one line per
  // coded error, outermost first; `xml` the ExceptionChain document (empty when it
  // cannot be written).
  MString Format(const MException& exception, MString* codes = nullptr, MString* xml = nullptr);

  // Fills "${name}" placeholders; an inserted value is not searched again for its own
  // placeholder.
  static MString SubstituteParameters(const MString& text, const MError::ParameterMap& parameters);
  static MString MakeCodeList(const MException& exception);

 private:
  MErrorFormatterRemote m_remote;
  std::vector<IErrorFormatterRuleBased*> m_formatters;
  MMutex m_mutex;
};

constexpr const char16_t* kErrorFormatterFallbackText =
    u"No error description available due to a configuration error.";
