#pragma once
// A failure that is handled and dismissed leaves nothing on its thread's chain: a later
// failure that only appends (a server text without separator, for one) would otherwise
// show the dismissed one as its root cause. A mark keeps the calling thread's chain as
// it stands before a step whose failure the caller tolerates; afterwards the chain is
// put back as it was. Marks are made on the stack of the thread that owns the chain.
//
// A mark is cheap: it notes the chain's length only. Entries the step appends are cut
// off again; only when an entry below that length is about to change (a new root, a
// cleared chain, the last entry of a full chain) does the chain copy those entries into
// the mark first, so a step that fails the usual way (a new chain of its own) costs one
// copy, and every other step none.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KErrorHandler;

// A copy of the calling thread's chain, codes and texts, that can be put back later on
// that thread: for a chain that must outlive the steps after it (the server's chain that
// ended a request, kept until the request returns).
class KErrorChainCopy {
 public:
  // Replaces the copy by the calling thread's chain as it stands.
  void Take();
  // Replaces the copy by the first `count` entries of `chain`.
  void Take(const KErrorHandler& chain, int32_t count);
  // Empties the copy.
  void Clear() { m_entries.clear(); }
  // The calling thread's chain becomes the copy (empty when the copy is).
  void PutBack() const;
  // The codes of the copy, root cause first.
  std::vector<int32_t> Codes() const;

 private:
  std::vector<std::pair<int32_t, std::string>> m_entries;
};

class KErrorChainMark {
 public:
  // Keeps the chain as it stands.
  KErrorChainMark();
  ~KErrorChainMark();
  KErrorChainMark(const KErrorChainMark&) = delete;
  KErrorChainMark& operator=(const KErrorChainMark&) = delete;

  // The chain as it stood at the mark again. Posts nothing.
  void Restore() const;
  // A tolerated failure with this code: posts its dismissed-error trace
  // (KTraceDismissedError), then Restore.
  void Dismiss(int32_t code, int32_t classNumber, uint32_t line, const void* object) const;

 private:
  friend class KErrorHandler;

  // Called by the chain before an entry below the mark's length changes.
  void TakeCopy() const;

  KErrorHandler* m_chain;
  int32_t m_count;
  // The entries below m_count, once the chain could no longer keep them unchanged.
  mutable bool m_copied = false;
  mutable KErrorChainCopy m_copy;
  // The thread's live marks, a list the chain walks.
  KErrorChainMark* m_older = nullptr;
  KErrorChainMark* m_newer = nullptr;
};

// Runs `step`, which answers 0 or an error code, as a step whose failure the caller
// tolerates: a failure leaves the calling thread's chain as it stood before the step.
// Answers the step's result.
template <class Step>
int KTolerated(Step&& step) {
  const KErrorChainMark mark;
  const int result = step();
  if (result != 0) mark.Restore();
  return result;
}

// How a step run by KToleratedIf ended: done, failed in a way the caller tolerates (the
// chain as before the step), or failed otherwise (the step's chain kept for the caller).
enum class KStepEnd { kDone, kTolerated, kFailed };

// KTolerated for a step whose failure is tolerated only when `tolerated` says so; it is
// asked with the failure still on the chain (a refusal the caller retries, known by its
// root code).
template <class Step, class Tolerated>
KStepEnd KToleratedIf(Step&& step, Tolerated&& tolerated) {
  const KErrorChainMark mark;
  if (step() == 0) return KStepEnd::kDone;
  if (!tolerated()) return KStepEnd::kFailed;
  mark.Restore();
  return KStepEnd::kTolerated;
}
