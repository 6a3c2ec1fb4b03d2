// The routine objects: the module's adjustments to NumPy's f2py runtime type "fortran".
#ifndef VIBREK_BINDING_ROUTINE_OBJECT_H_
#define VIBREK_BINDING_ROUTINE_OBJECT_H_

#include "numpy_api.h"

namespace vibrek {

// Gives the routine object type the module's attribute lookup and deallocation, and no method
// table. Called by the module's initialisation before the type is readied.
void adapt_routine_type();

// A new routine object for one table entry, with an empty attribute dictionary: a new reference, or
// nullptr with an exception set.
PyObject* new_routine(FortranDataDef* def);

}  // namespace vibrek

#endif  // VIBREK_BINDING_ROUTINE_OBJECT_H_
