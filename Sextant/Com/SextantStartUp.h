#pragma once
// What Sextant's program registers before it serves its first client: the class names
// its trace events name, and its user texts with the error keys that map to them.
// Idempotent; the program entry calls it first, and so may a test.
#include <cstddef>

void RegisterSextantStartUp();

// The class names registered, for a check of the list.
size_t SextantStartUpClassNameCount();
