#include "ObjectLib/Text/KStreamToken.h"

#include <string>

namespace {

using Traits = std::istream::traits_type;
constexpr int kEnd = Traits::eof();
constexpr int kCtrlZ = 26;

bool IsWhite(int c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == kCtrlZ; }

int Upper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Positions are asked of the buffer itself: the stream's own tellg answers nothing
// once a state bit is set, and a failed match must still find its way back.
std::streampos Tell(std::istream& in) { return in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in); }

void PutBack(std::istream& in, std::streampos where, std::ios_base::iostate state) {
  if (where != std::streampos(-1)) in.rdbuf()->pubseekpos(where, std::ios_base::in);
  in.clear(state);
}

}  // namespace

void SkipWhiteSpace(std::istream& in) {
  while (in.good() && IsWhite(in.peek())) in.get();
}

int SkipWhiteSpaceAndComments(std::istream& in) {
  for (;;) {
    // A comment that ends the input leaves eofbit; peeking again would add failbit.
    if (!in.good()) return kEnd;
    const int c = in.peek();
    if (c == kEnd) return kEnd;
    if (IsWhite(c)) {
      in.get();
      continue;
    }
    if (c != '/') return c;
    in.get();
    const int next = in.peek();
    if (next == '/') {
      // Peek before taking, so that a comment ending the input leaves eofbit only.
      for (int d = in.peek(); d != kEnd; d = in.peek()) {
        in.get();
        if (d == '\n') break;
      }
    } else if (next == '*') {
      in.get();
      SkipBlockComment(in);
      if (!in.good()) return kEnd;
    } else {
      return next;
    }
  }
}

void SkipBlockComment(std::istream& in) {
  if (!in.good()) return;
  std::streampos opening = Tell(in);
  if (opening != std::streampos(-1)) opening -= 2;
  for (;;) {
    const int c = in.get();
    if (c == kEnd) {
      PutBack(in, opening, std::ios_base::failbit);
      return;
    }
    if (c == '*' && in.peek() == '/') {
      in.get();
      return;
    }
  }
}

KStreamToken::KStreamToken(const char* keyword, int32_t caseSensitive)
    : m_keyword(keyword != nullptr ? keyword : ""), m_caseSensitive(caseSensitive) {}

bool KStreamToken::Walk(std::istream& in) const {
  std::size_t i = 0;
  const std::size_t n = m_keyword.size();
  while (i < n && in.good()) {
    const int k = static_cast<unsigned char>(m_keyword[i]);
    if (IsWhite(k)) {
      while (i < n && IsWhite(static_cast<unsigned char>(m_keyword[i]))) ++i;
      SkipWhiteSpaceAndComments(in);
      continue;
    }
    const int c = in.get();
    if (c == kEnd) return false;
    if (c != k && (m_caseSensitive != 0 || Upper(c) != Upper(k))) return false;
    ++i;
  }
  return i == n && in.good();
}

void KStreamToken::Match(std::istream& in) const {
  if (!in.good()) return;
  SkipWhiteSpaceAndComments(in);
  const std::ios_base::iostate state = in.rdstate();
  const std::streampos start = Tell(in);
  if (in.good() && Walk(in)) return;
  PutBack(in, start, state | std::ios_base::failbit);
}

void KStreamToken::Find(std::istream& in) const {
  if (!in.good()) return;
  const std::streampos start = Tell(in);
  for (;;) {
    SkipWhiteSpaceAndComments(in);
    const std::streampos attempt = Tell(in);
    if (in.good() && Walk(in)) return;
    // Any state bit means the input is used up (an unterminated comment runs to its
    // end as well); only a plain difference moves the search on.
    if (!in.good() || attempt == std::streampos(-1)) {
      PutBack(in, start, std::ios_base::failbit);
      return;
    }
    PutBack(in, attempt + std::streamoff(1), std::ios_base::goodbit);
  }
}

bool KStreamToken::Peek(std::istream& in) const {
  if (!in.good()) {
    in.setstate(std::ios_base::failbit);
    return false;
  }
  const std::streampos start = Tell(in);
  Match(in);
  const bool matched = in.good();
  PutBack(in, start, std::ios_base::goodbit);
  return matched;
}

std::istream& operator>>(std::istream& in, const KStreamToken& token) {
  if (in.good()) token.Match(in);
  return in;
}
