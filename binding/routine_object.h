// The routine objects: the module's adjustments to NumPy's f2py runtime type "fortran".
#ifndef VIBREK_BINDING_ROUTINE_OBJECT_H_
#define VIBREK_BINDING_ROUTINE_OBJECT_H_

namespace vibrek {

// Gives the routine object type the module's attribute lookup and deallocation. Called by
// initvibrek before the first routine object is made.
void adapt_routine_type();

}  // namespace vibrek

#endif  // VIBREK_BINDING_ROUTINE_OBJECT_H_
