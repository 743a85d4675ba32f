#pragma once
// Reading a narrow text stream as keywords and values separated by free white space
// and comments. Failure is reported only through the stream's state bits, never by a
// code: a reader chains its steps and tests the stream once.
//
// White space is blank, tab, line feed, vertical tab, form feed, carriage return (the
// "C" locale's, whatever the process locale) and Ctrl-Z (26). A line comment runs from
// "//" up to and including the next line feed or the end of input; a block comment
// from "/*" up to and including the next "*/". Comments do not nest.
//
// The stream must be seekable: a failed match puts it back. All functions work on the
// stream they are given and keep nothing between calls, so one token may serve several
// threads, each on its own stream.
#include <cstdint>
#include <istream>
#include <string>

// Takes white space while the stream is good.
void SkipWhiteSpace(std::istream& in);

// Takes white space and comments. Answers the next character without taking it, or
// end of input (traits eof) at the end or when the stream is not good. A "/" that does
// not start a comment ends the skipping taken. An unterminated block comment leaves
// the stream at its "/*" with failbit as its only state bit. Does nothing on a stream
// that is not good.
int SkipWhiteSpaceAndComments(std::istream& in);

// Takes the rest of a block comment; the stream stands just after its "/*". When the
// input ends first, the stream goes back to the "/*" with failbit as its only state bit.
void SkipBlockComment(std::istream& in);

// A keyword expected next in the input.
class KStreamToken {
 public:
  // caseSensitive 0 compares after upper-casing ASCII letters; any other value
  // compares exactly. A run of white space inside the keyword matches any run of
  // white space and comments in the input, also none.
  KStreamToken(const char* keyword, int32_t caseSensitive);

  // Skips white space and comments, then takes the keyword when it comes next; what
  // follows it is not examined, so a keyword matches the start of a longer word. On a
  // mismatch the stream goes back to where the keyword would have begun and failbit is
  // added. A stream that is not good is left alone.
  void Match(std::istream& in) const;

  // Searches forward and takes everything up to and including the keyword, passing
  // over any other text and comments. When the input ends first, the stream goes back
  // to where the search began with failbit as its only state bit.
  void Find(std::istream& in) const;

  // True when the keyword comes next. Takes nothing: a stream that was good is good
  // again afterwards and at the same position, also when the input had ended. A stream
  // that is not good answers false and keeps failbit set.
  bool Peek(std::istream& in) const;

  const std::string& Keyword() const { return m_keyword; }
  int32_t CaseSensitive() const { return m_caseSensitive; }

 private:
  // Compares the keyword with the input from the current position; true when all of it
  // was taken and the stream is still good.
  bool Walk(std::istream& in) const;

  std::string m_keyword;
  int32_t m_caseSensitive;
};

// Matches the token when the stream is good, so that a chain of extractions needs one
// test of the stream at the end.
std::istream& operator>>(std::istream& in, const KStreamToken& token);
