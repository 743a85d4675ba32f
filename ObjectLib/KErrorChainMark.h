#pragma once
// A failure that is handled and dismissed leaves nothing on its thread's chain: a later
// failure that only appends (a server text without separator, for one) would otherwise
// show the dismissed one as its root cause. A mark keeps the calling thread's chain as
// it stands before a step whose failure the caller tolerates; afterwards the chain is
// put back as it was. Marks are made on the stack of the thread that owns the chain.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A copy of the calling thread's chain, codes and texts, that can be put back later on
// that thread: for a chain that must outlive the steps after it (the server's chain that
// ended a request, kept until the request returns).
class KErrorChainCopy {
 public:
  // Replaces the copy by the calling thread's chain as it stands.
  void Take();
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
  // Keeps the chain as it stands; an empty chain costs nothing.
  KErrorChainMark();
  KErrorChainMark(const KErrorChainMark&) = delete;
  KErrorChainMark& operator=(const KErrorChainMark&) = delete;

  // The chain as it stood at the mark again. Posts nothing.
  void Restore() const;
  // A tolerated failure with this code: posts its dismissed-error trace
  // (KTraceDismissedError), then Restore.
  void Dismiss(int32_t code, int32_t classNumber, uint32_t line, const void* object) const;

 private:
  KErrorChainCopy m_entries;
};
