#pragma once
// Doubles in and out of a caller's text stream in the "C" number format (decimal point
// ".", no grouping), whatever locale the stream or the process carries. Everything
// else is the stream's own: its flags, precision, field width and fill, its state
// bits, and the same skipping of leading blanks as the stream's own extraction.
#include <istream>
#include <ostream>

// As `in >> value`. On failure failbit is set (eofbit too at the end of input), and the
// value is 0 or, for a number out of range, the largest finite value with its sign.
std::istream& ReadClassicDouble(std::istream& in, double& value);

// As `out << value`; the field width is used up as usual.
std::ostream& WriteClassicDouble(std::ostream& out, double value);
