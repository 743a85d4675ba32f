#pragma once
// A driver object created while descriptors run short: the soft RLIMIT_NOFILE lowered to
// each count from the descriptors open now upwards, until a creation succeeds, so that
// the shortage hits each point of the creation in turn (an event of a member, a thread
// start, a file). Lowering the limit touches the whole process: run it in a child of the
// test (ChildTest), never in the test runner itself.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BasicLib/MException.h"
#include "LocaliserShell/ServerModule.h"
#include "Platform/Com/Com.h"
#include "tests/support/ProcessLimits.h"
#include "tests/support/RecordFile.h"
#include "tests/support/Utf8.h"

namespace test_support {

// The chain of the calling thread's error information, which it takes; empty without one.
inline MException TakeErrorChain() {
  MException chain;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return chain;
  ComBstr description;
  (void)info->GetDescription(description.ReleaseAndGetAddressOf());
  (void)ReadExceptionChainDocument(MString(std::u16string(description.View())), chain);
  return chain;
}

// The codes of a chain with their parameters, root cause first, one per line.
inline std::string ChainText(const MException& chain) {
  std::string text;
  for (int32_t i = 0; i < chain.GetErrorCount(); ++i) {
    const MError& error = *chain.GetError(i);
    text += Utf8(error.GetDescription());
    for (const auto& [name, value] : error.GetParameters()) text += " " + Utf8(name) + "=" + Utf8(value);
    text += "\n";
  }
  return text;
}

// One creation under a lowered limit.
struct ShortCreation {
  rlim_t limit = 0;
  HRESULT hr = S_OK;
  MException chain;  // the error information of a failure
};

// Creates an object through `create` (which answers the creation's HRESULT and keeps the
// object it got in `made`) under each limit from the open descriptors upwards, until one
// succeeds or `most` limits were tried. After each attempt, with the limit back where it
// was: the object is let go, every descriptor and thread the attempt made is gone and no
// server lock is held; after a failure the next creation succeeds. Answers the attempts.
inline std::vector<ShortCreation> CreateWhileDescriptorsRunShort(
    const std::function<HRESULT(ComPtr<IUnknown>& made)>& create, size_t most = 200) {
  std::vector<ShortCreation> attempts;
  rlimit original{};
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  const size_t descriptors = ProcessEntries("fd");
  const size_t threads = ProcessEntries("task");
  const auto nothingLeft = [&](const std::string& after) {
    EXPECT_TRUE(WaitUntil([&] { return ProcessEntries("fd") == descriptors; }))
        << ProcessEntries("fd") << " descriptors open after " << after << ", " << descriptors << " before";
    EXPECT_TRUE(WaitUntil([&] { return ProcessEntries("task") == threads; }))
        << ProcessEntries("task") << " threads after " << after << ", " << threads << " before";
    EXPECT_EQ(ShellServerLockCount(), 0u) << "after " << after;
  };

  for (rlim_t limit = descriptors; attempts.size() < most; ++limit) {
    ShortCreation attempt;
    attempt.limit = limit;
    ComPtr<IUnknown> made;
    rlimit lowered = original;
    lowered.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    attempt.hr = create(made);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
    const std::string what = "the creation under a limit of " + std::to_string(limit);
    if (FAILED(attempt.hr)) {
      EXPECT_FALSE(made) << what;
      attempt.chain = TakeErrorChain();
      EXPECT_GT(attempt.chain.GetErrorCount(), 0) << what << " failed without error information";
    }
    made.Reset();
    nothingLeft(what);
    const bool succeeded = SUCCEEDED(attempt.hr);
    attempts.push_back(std::move(attempt));
    if (succeeded) break;

    const HRESULT again = create(made);
    EXPECT_EQ(again, S_OK) << "the creation after " << what << ", with descriptors enough:\n"
                           << ChainText(TakeErrorChain());
    made.Reset();
    nothingLeft("the creation after " + what);
  }
  EXPECT_TRUE(!attempts.empty() && SUCCEEDED(attempts.back().hr))
      << "no limit up to " << most << " let a creation succeed";
  return attempts;
}

// Whether one of the attempts failed as an event or file that found no descriptor left
// in the construction of the driver class `className`: "TooManyOpenFiles" at its
// "FinalConstruct" with the errno and its Windows number, that location on top.
inline bool SomeAttemptNamesTheShortage(const std::vector<ShortCreation>& attempts, const std::string& className) {
  const std::string creation = className + ".FinalConstruct";
  for (const ShortCreation& attempt : attempts) {
    const MException& chain = attempt.chain;
    if (chain.GetErrorCount() < 2 || Utf8(chain.GetError(chain.GetErrorCount() - 1)->GetCode()) != creation) continue;
    for (int32_t i = 0; i < chain.GetErrorCount(); ++i) {
      const MError& error = *chain.GetError(i);
      const auto parameter = [&error](const char16_t* name) {
        const auto found = error.GetParameters().find(MString(name));
        return found == error.GetParameters().end() ? std::string() : Utf8(found->second);
      };
      if (Utf8(error.GetCode()) == creation + ":TooManyOpenFiles" && parameter(u"errno") == "24" &&
          parameter(u"winErrorCode") == "4")
        return true;
    }
  }
  return false;
}

// Each attempt's limit, HRESULT and chain, for a failure message.
inline std::string AttemptsText(const std::vector<ShortCreation>& attempts) {
  std::string text;
  for (const ShortCreation& attempt : attempts) {
    char hr[16];
    std::snprintf(hr, sizeof hr, "%08X", static_cast<unsigned>(attempt.hr));
    text += "limit " + std::to_string(attempt.limit) + ": " + hr + "\n" + ChainText(attempt.chain);
  }
  return text;
}

}  // namespace test_support
