/*
 * Keeps a chain of owned errors, root cause first, and grows it through Add. Add asks each error
 * for a remote chain, has the installed reader parse it into a temporary exception, and places
 * those entries before the error itself. Copying clones entries directly, while reading from a
 * filer goes through Add again.
 */
#include "BasicLib/MException.h"

#include <atomic>
#include <new>
#include <utility>

#include "BasicLib/MFilerTagged.h"

// Referenced here rather than installed by a static initialiser of the XML filer, so
// that every program linking MException unfolds remote chains.
bool ReadExceptionChainXml(const MString& text, MException& into);

namespace {

// Constant-initialised, so the reader is already set when another static initialiser raises an
// exception.
std::atomic<ExceptionChainDocumentReader> g_chainDocumentReader{&ReadExceptionChainXml};

}  // namespace

bool ReadExceptionChainDocument(const MString& text, MException& into) {
  const ExceptionChainDocumentReader reader = g_chainDocumentReader.load(std::memory_order_acquire);
  // A null reader turns unfolding off: Add then appends just the error itself.
  return reader != nullptr && reader(text, into);
}

ExceptionChainDocumentReader SetExceptionChainDocumentReader(ExceptionChainDocumentReader reader) noexcept {
  return g_chainDocumentReader.exchange(reader, std::memory_order_acq_rel);
}

void ThrowOutOfMemory(const MException* keep) {
  if (keep != nullptr) {
    try {
      MException kept(*keep);
      kept.Add(MErrorOutOfMemory());
      // The thrown MException is not a std::bad_alloc, so it passes the handler below, which
      // catches only a failure to build the copy.
      throw kept;
    } catch (const std::bad_alloc&) {
      // Not even the chain fits any more: report the shortage alone.
    }
  }
  MException outOfMemory;
  outOfMemory.Add(MErrorOutOfMemory());
  throw outOfMemory;
}

MException::MException(const MError& error) {
  try {
    Add(error);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

MException::MException(const MException& other) : std::exception(other) {
  // With the room reserved, emplace_back cannot reallocate and throw before the new clone has an
  // owner.
  m_chain.reserve(other.m_chain.size());
  for (const auto& entry : other.m_chain) {
    m_chain.emplace_back(entry->Clone());
  }
}

MException& MException::operator=(const MException& other) {
  if (this != &other) {
    // Copying first means that a failed clone leaves this chain unchanged.
    MException copy(other);
    std::swap(m_chain, copy.m_chain);
  }
  return *this;
}

MException::~MException() = default;

void MException::Add(const MError& error) {
  const MString remote = error.GetRemoteExceptionChain();
  MException unfolded;
  if (!remote.IsEmpty() && !ReadExceptionChainDocument(remote, unfolded)) {
    // A reader that fails partway may already have added entries; they are dropped.
    unfolded.m_chain.clear();
  }
  // Everything that can fail happens before the chain is touched.
  std::unique_ptr<MError> own(error.Clone());
  // Reserving for all new entries keeps the pushes below from throwing. A chain [A] given E with
  // remote entries R1 and R2 becomes [A, R1, R2, E].
  m_chain.reserve(m_chain.size() + unfolded.m_chain.size() + 1);
  for (auto& entry : unfolded.m_chain) {
    m_chain.push_back(std::move(entry));
  }
  m_chain.push_back(std::move(own));
}

int32_t MException::GetErrorCount() const { return static_cast<int32_t>(m_chain.size()); }

const MError* MException::GetError(int32_t index) const {
  if (index < 0 || index >= GetErrorCount()) {
    return nullptr;
  }
  return m_chain[static_cast<size_t>(index)].get();
}

MError* MException::GetError(int32_t index) {
  return const_cast<MError*>(static_cast<const MException*>(this)->GetError(index));
}

bool MException::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MException::WriteImpTagged(const MFilerTaggedPair& pair) const {
  for (const auto& entry : m_chain) {
    if (!entry->WriteTagged(pair, u"Error")) {
      return false;
    }
  }
  return true;
}

bool MException::ReadImpTagged(const MFilerTaggedPair& pair) {
  m_chain.clear();
  for (;;) {
    // Entries come back as plain MError, with code and parameters but not their former class.
    // Their remote chain is empty, so Add does not unfold again.
    MError error;
    if (!error.ReadTagged(pair, u"Error")) {
      break;
    }
    Add(error);
  }
  return true;
}
