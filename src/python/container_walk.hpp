// Walking Python containers while Python code run for each item may change them.
//
// walk_dict: the dict's own order; each entry is held while on_entry runs; before each
// next entry (and before the end) the walk fails, as Python's own dict iterator does,
// when the size changed ("dictionary changed size during iteration") or when more entries
// came than the dict began with ("dictionary keys changed during iteration").
// walk_list: by position while it is below both the starting and the current length, so
// items appended during the walk are not visited.
// walk_iterable: through the object's own iteration; its errors pass unchanged.
//
// Sizes come from the containers' own storage (PyDict_Size, PyList_Size, PyTuple_Size),
// never from a subclass's __len__, so they count items that exist and may size a buffer;
// a length that Python code reports is at most a bounded hint (get_many).
#pragma once

#include "common/error.hpp"
#include "python/exceptions.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

// on_entry(PyObject* key, PyObject* value) -> Result<void>
template <class OnEntry>
[[nodiscard]] Result<void> walk_dict(PyObject* dict, OnEntry&& on_entry) {
  const Py_ssize_t initial_size = PyDict_Size(dict);
  Py_ssize_t position = 0, taken = 0;
  PyObject *raw_key, *raw_value;
  for (;;) {
    if (PyDict_Size(dict) != initial_size) {
      return fail(Error::runtime_error("dictionary changed size during iteration"));
    }
    if (taken > initial_size) return fail(Error::runtime_error("dictionary keys changed during iteration"));
    if (!PyDict_Next(dict, &position, &raw_key, &raw_value)) return {};
    ++taken;
    PyRef key = PyRef::borrow(raw_key), value = PyRef::borrow(raw_value);
    if (auto done = on_entry(key.get(), value.get()); !done) return done;
  }
}

// on_item(PyObject* item) -> Result<void>
template <class OnItem>
[[nodiscard]] Result<void> walk_list(PyObject* list, OnItem&& on_item) {
  const Py_ssize_t initial_size = PyList_Size(list);
  for (Py_ssize_t i = 0; i < initial_size && i < PyList_Size(list); ++i) {
    PyRef item = PyRef::borrow(PyList_GetItem(list, i));
    if (auto done = on_item(item.get()); !done) return done;
  }
  return {};
}

// on_item(PyObject* item) -> Result<void>
template <class OnItem>
[[nodiscard]] Result<void> walk_iterable(PyObject* iterable, OnItem&& on_item) {
  PyRef iterator = PyRef::steal(PyObject_GetIter(iterable));
  if (!iterator) return fail(fetch_python_error());
  while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
    if (auto done = on_item(item.get()); !done) return done;
  }
  if (PyErr_Occurred()) return fail(fetch_python_error());
  return {};
}

}  // namespace tovra::python
