/*
 * Keeps BSTRs in a vector whose size is fixed at creation, indexed from a lower bound the caller
 * picks. Put and get both find the element through Slot and duplicate the string through Copy, so
 * caller and array never share a BSTR. Nothing here locks, so threads that share an array must
 * take turns.
 */
#include "Platform/Com/ComSafeArray.h"

#include <new>
#include <vector>

struct SAFEARRAY {
  int32_t lowerBound = 0;
  std::vector<BSTR> elements;
};

namespace {

HRESULT Slot(SAFEARRAY* array, const int32_t* index, BSTR*& slot) {
  if (array == nullptr || index == nullptr) return E_INVALIDARG;
  // Widened to 64 bits so that extreme indices cannot overflow the subtraction. With lower bound 1
  // and three elements, index 3 gives offset 2, while index 4 gives 3 and is rejected.
  const int64_t offset = static_cast<int64_t>(*index) - array->lowerBound;
  if (offset < 0 || offset >= static_cast<int64_t>(array->elements.size())) return DISP_E_BADINDEX;
  slot = &array->elements[static_cast<size_t>(offset)];
  return S_OK;
}

HRESULT Copy(BSTR text, BSTR& copy) {
  copy = nullptr;
  if (text == nullptr) return S_OK;
  copy = SysAllocStringLen(text, SysStringLen(text));
  return copy == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, int32_t lowerBound, uint32_t count) {
  if (type != VT_BSTR) return nullptr;
  auto* array = new (std::nothrow) SAFEARRAY;
  if (array == nullptr) return nullptr;
  try {
    array->lowerBound = lowerBound;
    array->elements.assign(count, nullptr);
  } catch (const std::bad_alloc&) {
    delete array;
    return nullptr;
  }
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  for (BSTR text : array->elements) SysFreeString(text);
  delete array;
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* index, void* value) {
  if (value == nullptr) return E_INVALIDARG;
  BSTR* slot = nullptr;
  HRESULT hr = Slot(array, index, slot);
  if (FAILED(hr)) return hr;
  BSTR copy = nullptr;
  hr = Copy(*static_cast<BSTR*>(value), copy);
  if (FAILED(hr)) return hr;
  // Freed only once the copy exists, which also lets a caller store an element's own BSTR back
  // into it.
  SysFreeString(*slot);
  *slot = copy;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const int32_t* index, void* out) {
  if (out == nullptr) return E_INVALIDARG;
  BSTR* slot = nullptr;
  const HRESULT hr = Slot(array, index, slot);
  if (FAILED(hr)) return hr;
  // A BSTR already in `out` is overwritten without being freed; a failed copy leaves null there.
  return Copy(*slot, *static_cast<BSTR*>(out));
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dimension != 1) return DISP_E_BADINDEX;
  *bound = array->lowerBound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dimension != 1) return DISP_E_BADINDEX;
  *bound = array->lowerBound + static_cast<int32_t>(array->elements.size()) - 1;
  return S_OK;
}
