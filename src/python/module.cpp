// The module entry: multi-phase initialisation with one execution step that publishes
// the MetadataCore type and lists it in __all__.
#include "common/fatal.hpp"
#include "python/exceptions.hpp"
#include "python/metadata_core_type.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

namespace {

// Gives a borrowed pointer: the static keeps the reference, so callers must not release it.
PyObject* interned_all_name() {
  static PyObject* const name = PyUnicode_InternFromString("__all__");  // process-wide, made once
  return name;
}

// The list that __all__ names, made and set when the module has none.
Result<PyRef> module_all_list(PyObject* module) {
  PyObject* name = interned_all_name();
  if (name == nullptr) return fail(fetch_python_error());
  PyRef all = PyRef::steal(PyObject_GetAttr(module, name));
  if (all) {
    if (!PyList_Check(all.get())) return fail(wrong_type_error(all.get(), "list"));
    return all;
  }
  // Only a missing attribute leads to a fresh list, and its error is cleared before further API
  // calls; other lookup errors pass through.
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return fail(fetch_python_error());
  PyErr_Clear();
  PyRef fresh = PyRef::steal(PyList_New(0));
  if (!fresh) fatal_fault("could not create __all__");
  // The module takes its own reference, so a later append to the returned list shows up in
  // __all__.
  if (PyObject_SetAttr(module, name, fresh.get()) < 0) return fail(fetch_python_error());
  return fresh;
}

// Runs for each module object the interpreter initialises, while the type comes from the
// process-wide cache. A return of -1 requires a pending exception.
int module_exec(PyObject* module) {
  auto type = metadata_core_type_object();
  if (!type) return raise_error(type.error()), -1;
  PyRef class_name = PyRef::steal(PyUnicode_FromString("MetadataCore"));
  if (!class_name) fatal_fault("could not create the class name");
  auto all = module_all_list(module);
  if (!all) return raise_error(all.error()), -1;
  if (PyList_Append(all->get(), class_name.get()) < 0) fatal_fault("could not append __name__ to __all__");
  if (PyObject_SetAttr(module, class_name.get(), reinterpret_cast<PyObject*>(*type)) < 0) return -1;
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {0, nullptr},
};

// The size 0 declares no per-module state.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "tovra_runtime",
    "",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace tovra::python

// Returns the definition rather than a finished module; the interpreter creates the module and
// then runs module_exec. The suffix after PyInit_ must equal the imported name.
PyMODINIT_FUNC PyInit_tovra_runtime() { return PyModuleDef_Init(&tovra::python::module_def); }
