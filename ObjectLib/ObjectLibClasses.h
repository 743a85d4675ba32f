#pragma once
// The object library's start-up registration of its classes with the class registry.
// Call it before the first object is made from a class id; calling it again changes
// nothing. Libraries above call it from their own registration.
void RegisterObjectLibClasses();
