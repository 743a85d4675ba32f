#pragma once
// The Corvex library's start-up registration of its classes with the class registry,
// after the object library's own. A program calls it once before it starts other
// threads and before the first object is made from a class id; calling it again
// changes nothing.
void RegisterCorvexLibClasses();
