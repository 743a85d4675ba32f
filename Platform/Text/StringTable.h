#pragma once
// String-table resources: per module, a table of (id -> UTF-16 text) that the program
// (or a satellite loader, or a test) fills at start-up and that user texts are read from.
#include <cstdint>
#include <string_view>

#include "Platform/Errors/WinError.h"

namespace Platform {

// A module whose string table can be read; modules live until the process ends.
struct ResourceModule;
using ResourceModuleHandle = ResourceModule*;

// The running program's own module.
ResourceModuleHandle ProgramModule();
// The module of that name, created empty on first use (satellites, tests).
[[nodiscard]] ResourceModuleHandle GetResourceModule(std::u16string_view name);

// Adds a text to the module's table; a second text for the same id replaces the first.
void AddStringResource(ResourceModuleHandle module, uint32_t id, std::u16string_view text);
// Removes the text of that id (tests).
void RemoveStringResource(ResourceModuleHandle module, uint32_t id);

// Copies at most capacity - 1 units of the text, adds a terminating 0 and answers the
// number of units copied. A missing id or an empty text answers 0, with `lastError`
// set to the reason (kErrorResourceNameNotFound; 0 for an empty text).
[[nodiscard]] int32_t LoadStringResource(ResourceModuleHandle module, uint32_t id, char16_t* buffer, int32_t capacity,
                                         WinError* lastError);

// The program's resource instance: the module the COM support layer reads resources
// from. Starts as the program module; exchanged atomically.
ResourceModuleHandle GetResourceInstance();
ResourceModuleHandle SetResourceInstance(ResourceModuleHandle module);

}  // namespace Platform
