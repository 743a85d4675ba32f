#pragma once
// The in-process class table: classes this process can create, by class identifier or
// (through the ProgID table of Com.h) by ProgID. Nothing is activated out of process.
//
// Guarantees:
// - Every call may run on any thread. The table's lock is never held while a factory
//   runs, so a factory may itself create objects or change the table.
// - A class registered suspended, or suspended later by CoSuspendClassObjects, refuses
//   creation exactly as an unknown class would, until CoResumeClassObjects.
// - A class registered as not creatable is known to the table (its ProgID resolves)
//   but every creation of it is refused.
// - Revoking removes the class and its ProgID at once; a creation that already holds
//   the factory finishes.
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

// Registration flags. Every class object of this table serves any number of creations.
constexpr uint32_t REGCLS_MULTIPLEUSE = 0x1;
constexpr uint32_t REGCLS_SUSPENDED = 0x4;
// This table's own flag, no system one: the class is known, but clients may not create
// it (a class that only another object of this process hands out).
constexpr uint32_t kComClassNotCreatable = 0x100;

// Makes a new object and answers `iid` on it with one reference for the caller (the
// creator's own reference is released by the factory). May run on any thread.
using ComClassFactory = std::function<HRESULT(const IID& iid, void** out)>;

// Adds the class with `flags` and, unless `progId` is empty, its ProgID. S_OK with a
// cookie other than 0 for CoRevokeClassObject; E_POINTER for a null `cookie`;
// E_INVALIDARG for flags outside those above or a creatable class without a factory;
// CO_E_OBJISREG when the class is registered already (the table is unchanged).
[[nodiscard]] HRESULT CoRegisterClassObject(const CLSID& clsid, std::u16string_view progId, ComClassFactory factory,
                                            uint32_t flags, uint32_t* cookie);
// Removes the class of the cookie and its ProgID; E_INVALIDARG for a cookie not handed
// out or already revoked.
[[nodiscard]] HRESULT CoRevokeClassObject(uint32_t cookie);
// Every registered class refuses creation until CoResumeClassObjects; S_OK.
HRESULT CoSuspendClassObjects();
// Every registered class (those registered suspended too) may be created again; S_OK.
HRESULT CoResumeClassObjects();

// Registers (or replaces) a creatable class and its ProgID; an empty ProgID registers
// none. For classes that live as long as the program or a test.
void RegisterComClass(const CLSID& clsid, std::u16string_view progId, ComClassFactory factory);
// Removes the class and its ProgID, however it was registered; nothing when it is not
// registered.
void RevokeComClass(const CLSID& clsid);

// E_POINTER for a null `out`; CLASS_E_NOAGGREGATION for an outer object (nothing in this
// process aggregates); REGDB_E_CLASSNOTREG for an unknown or suspended class or a
// context without CLSCTX_INPROC_SERVER; CLASS_E_CLASSNOTAVAILABLE for a class that is
// not creatable; otherwise the factory's answer (null in `out` on failure). A factory
// that throws answers E_OUTOFMEMORY for std::bad_alloc, E_UNEXPECTED for anything else:
// no exception leaves.
[[nodiscard]] HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                                       void** out);
// CLSIDFromProgID, then CoCreateInstance; CO_E_CLASSSTRING (null in `out`) for an
// unknown ProgID.
[[nodiscard]] HRESULT CoCreateInstanceByProgID(std::u16string_view progId, uint32_t context, const IID& iid,
                                               void** out);
