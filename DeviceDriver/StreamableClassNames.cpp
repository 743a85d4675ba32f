/*
 * Registers a fixed table of class names during static initialisation, through the initialiser of
 * an otherwise unread flag, and hands out a view of that same table.
 */
#include "DeviceDriver/StreamableClassNames.h"

#include "BasicLib/MClassNameRegistration.h"

namespace {

constexpr const char* kNames[] = {"Streamable",    "TStreamable",   "InputStream",
                                  "OutputStream",  "TInputStream",  "TOutputStream",
                                  "XMLStreamBase", "XMLInputStream", "XMLOutputStream"};

bool RegisterAll() {
  for (const char* name : kNames) RegisterClassName(name);
  return true;
}

[[maybe_unused]] const bool g_registered = RegisterAll();

}  // namespace

std::span<const char* const> StreamableClassNames() { return kNames; }
