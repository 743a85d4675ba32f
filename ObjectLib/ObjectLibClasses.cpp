/*
 * Enters KAnyObject in the class registry, with a static prototype that repeated calls reuse.
 */
#include "ObjectLib/ObjectLibClasses.h"

#include "ObjectLib/Model/KAnyObject.h"
#include "ObjectLib/Model/KClassRegistry.h"

void RegisterObjectLibClasses() { KClassRegistry::Register<KAnyObject>(); }
