#pragma once
// One-dimensional safe arrays of COM strings, as far as a driver hands lists of names
// to its clients. Elements are copied in and out; the array owns its copies.
#include <cstdint>

#include "Platform/Com/Com.h"
#include "Platform/Com/ComEvents.h"

struct SAFEARRAY;

// A vector of `count` null strings whose first index is `lowerBound`. Null for any
// element type other than VT_BSTR, or when memory runs out.
[[nodiscard]] SAFEARRAY* SafeArrayCreateVector(VARTYPE type, int32_t lowerBound, uint32_t count);
// Frees the array and every string in it; S_OK for null too.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// Stores a copy of the BSTR that `value` points to (a null BSTR stores null).
// E_INVALIDARG for a null array or value, DISP_E_BADINDEX outside the bounds,
// E_OUTOFMEMORY when the copy cannot be made (the element is then unchanged).
[[nodiscard]] HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* index, void* value);
// Writes a new copy of the element into the BSTR that `out` points to; the caller owns it.
[[nodiscard]] HRESULT SafeArrayGetElement(SAFEARRAY* array, const int32_t* index, void* out);
// Dimension 1 only (DISP_E_BADINDEX otherwise); E_INVALIDARG for a null array or output.
[[nodiscard]] HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound);
// The last index; lower bound - 1 for an empty array.
[[nodiscard]] HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound);
