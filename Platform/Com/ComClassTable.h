#pragma once
// The in-process class table: classes this process can create, by class identifier or
// (through the ProgID table of Com.h) by ProgID. Nothing is activated out of process.
#include <cstdint>
#include <functional>
#include <string_view>

#include "Platform/Com/Com.h"

// Activation contexts; every class of this table is in-process, so any context that
// includes CLSCTX_INPROC_SERVER finds it.
constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_REMOTE_SERVER = 0x10;
constexpr uint32_t CLSCTX_ALL = 23;

// Makes a new object and answers `iid` on it with one reference for the caller (the
// creator's own reference is released by the factory). May run on any thread.
using ComClassFactory = std::function<HRESULT(const IID& iid, void** out)>;

// Registers (or replaces) the class and its ProgID; an empty ProgID registers none.
void RegisterComClass(const CLSID& clsid, std::u16string_view progId, ComClassFactory factory);
// Removes the class and its ProgID; nothing when it is not registered.
void RevokeComClass(const CLSID& clsid);

// E_POINTER for a null `out`; CLASS_E_NOAGGREGATION for an outer object;
// REGDB_E_CLASSNOTREG for an unknown class or a context without CLSCTX_INPROC_SERVER;
// otherwise the factory's answer (null in `out` on failure). The factory runs outside
// the table's lock, so it may itself create objects.
[[nodiscard]] HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                                       void** out);
