#include "ObjectLib/KErrorHandler.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "BasicLib/KLogger.h"
#include "ObjectLib/KErrorChainMark.h"
#include "Platform/Threads/ThreadId.h"

namespace {

// Thread identifiers and their handlers at equal indexes. Handlers outlive their
// threads on purpose: a thread that inherits a finished thread's id gets its handler.
struct HandlerRegistry {
  std::recursive_mutex lock;
  std::vector<uint32_t> threadIds;
  std::vector<KErrorHandler*> handlers;
};

HandlerRegistry& Registry() {
  // Never destroyed, so that threads still running at exit can use their chains.
  static HandlerRegistry* registry = new HandlerRegistry;
  return *registry;
}

// Leading white space, optional sign, then decimal digits up to the first other byte;
// no digits read as 0. Values beyond the 32-bit range saturate.
int32_t ParseCode(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > kLimit - 1 ? kLimit - 1 : value);
}

void PostEvent(KLogger::Kind kind, int32_t code) {
  KLogger::Log(KLogger::Instance(), kind, code, code / 100, 0, 0, nullptr);
}

void AppendDecimal(std::string& out, int32_t value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

// The registry search runs once per thread; the thread keeps what it found. The
// registry still owns every handler, so a thread that inherits a finished thread's id
// finds that handler there as before.
KErrorHandler* KErrorHandler::GetInstance() {
  thread_local KErrorHandler* mine = nullptr;
  if (mine == nullptr) mine = FindOrCreate(Platform::CurrentThreadId());
  return mine;
}

KErrorHandler* KErrorHandler::FindOrCreate(uint32_t threadId) {
  HandlerRegistry& registry = Registry();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  for (std::size_t i = 0; i < registry.threadIds.size(); ++i) {
    if (registry.threadIds[i] == threadId) return registry.handlers[i];
  }
  // Reserve first so that a failed allocation leaves the two arrays in step.
  if (registry.threadIds.size() == registry.threadIds.capacity()) {
    registry.threadIds.reserve(2 * registry.threadIds.size() + 8);
  }
  registry.handlers.reserve(registry.threadIds.capacity());
  std::unique_ptr<KErrorHandler> handler(new KErrorHandler);
  registry.threadIds.push_back(threadId);
  registry.handlers.push_back(handler.get());
  return handler.release();
}

KErrorHandler::KErrorHandler() {
  // Entries not yet written read as empty texts, as copies would.
  for (int32_t i = 0; i < kMaxEntries; ++i) m_textOf[i] = &m_texts[i];
}

void KErrorHandler::SetRootError(int32_t code, const std::string& text) {
  PreserveMarksFrom(0);
  m_last = 0;
  Keep(0, code, text);
}

void KErrorHandler::SetError(int32_t code, const std::string& text) {
  const int32_t index = NextIndex();
  if (index >= 0) Keep(index, code, text);
}

void KErrorHandler::SetRootErrorLasting(int32_t code, const std::string& lastingText) {
  PreserveMarksFrom(0);
  m_last = 0;
  Refer(0, code, lastingText);
}

void KErrorHandler::Clear() {
  PreserveMarksFrom(0);
  m_last = -1;
}

void KErrorHandler::TruncateTo(int32_t count) {
  if (count > m_last) return;
  PreserveMarksFrom(count);
  m_last = count - 1;
}

void KErrorHandler::PreserveMarksFrom(int32_t index) {
  for (KErrorChainMark* mark = m_newestMark; mark != nullptr; mark = mark->m_older) {
    if (!mark->m_copied && mark->m_count > index) mark->TakeCopy();
  }
}

void KErrorHandler::SetErrorLasting(int32_t code, const std::string& lastingText) {
  const int32_t index = NextIndex();
  if (index >= 0) Refer(index, code, lastingText);
}

int32_t KErrorHandler::NextIndex() {
  // An entry past the end changes nothing a mark shares; a full chain's last one does.
  PreserveMarksFrom(m_last < kMaxEntries - 1 ? m_last + 1 : kMaxEntries - 1);
  ++m_last;
  if (m_last < kMaxEntries) return m_last;
  m_last = kMaxEntries - 1;
  Keep(m_last, kOverflowCode, kOverflowText);
  return -1;
}

void KErrorHandler::Keep(int32_t index, int32_t code, std::string_view text) {
  m_codes[index] = code;
  m_texts[index].assign(text);
  m_textOf[index] = &m_texts[index];
}

void KErrorHandler::Refer(int32_t index, int32_t code, const std::string& lastingText) {
  m_codes[index] = code;
  m_textOf[index] = &lastingText;
}

std::string KErrorHandler::GetErrorCodeString() const {
  std::string out;
  for (int32_t i = 0; i <= m_last; ++i) {
    if (i > 0) out += ':';
    AppendDecimal(out, m_codes[i]);
  }
  return out;
}

std::string KErrorHandler::GetErrorChainString() const {
  std::string out;
  for (int32_t i = 0; i <= m_last; ++i) {
    if (i > 0) out += kSeparator;
    AppendDecimal(out, m_codes[i]);
    out += kSeparator;
    out += *m_textOf[i];
  }
  return out;
}

void KErrorHandler::SetErrorChainString(std::string chain) {
  const std::string_view text(chain);
  std::size_t separator = text.find(kSeparator);
  if (separator == std::string_view::npos) return;

  // Bytes from `from` up to the next separator (or the end); `next` gets that separator.
  auto field = [&text](std::size_t from, std::size_t& next) {
    next = text.find(kSeparator, from);
    return text.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
  };

  const int32_t rootCode = ParseCode(text.substr(0, separator));
  std::size_t next = 0;
  SetRootError(rootCode, std::string(field(separator + 1, next)));
  PostEvent(KLogger::kRootError, rootCode);

  while (next != std::string_view::npos) {
    const int32_t code = ParseCode(field(next + 1, separator));
    std::string entryText;
    if (separator == std::string_view::npos) {
      next = std::string_view::npos;  // the code field ends the text: empty text, last entry
    } else {
      entryText = field(separator + 1, next);
    }
    SetError(code, entryText);
    PostEvent(KLogger::kCascadeError, code);
  }
}
