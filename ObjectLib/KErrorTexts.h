#pragma once
// The start-up table of message texts for the object library's error codes.
#include <cstdint>
#include <span>

struct KErrorTextRow {
  int32_t code;
  const char* text;
  bool root;  // the code is reported only as the first error of a chain
};

// All rows in registration order.
std::span<const KErrorTextRow> KErrorTextTable();
