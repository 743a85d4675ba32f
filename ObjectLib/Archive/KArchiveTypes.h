#pragma once
// The value types of the archive interface, by type word:
//   ULONG KULong, UINT uint32_t, USHORT uint16_t, UCHAR uint8_t, TEXT std::string,
//   BOOL bool, DOUBLE double, FLOAT float, LONG KLong, INT int32_t, SHORT int16_t,
//   CHAR int8_t.
// LONG and ULONG are 32-bit like INT and UINT but keep type words of their own, so they
// are distinct types of the same size and layout; an array of them is an array of the
// 32-bit integers.
#include <cstdint>

enum class KLong : int32_t {};
enum class KULong : uint32_t {};

static_assert(sizeof(KLong) == 4 && sizeof(KULong) == 4);
