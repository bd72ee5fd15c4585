#include "python/metadata_core_type.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "python/exceptions.hpp"
#include "python/method_frame.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

namespace {

constexpr const char kClassDoc[] =
    "MetadataCore()\n--\n\n"
    "工业级元数据检索引擎核心\n"
    "\n"
    "功能：\n"
    "1. 高性能倒排索引 (基于 Roaring Bitmaps)\n"
    "2. 多模式匹配 (基于 Aho-Corasick)\n"
    "3. 完整 payload 存储与快照读写";

// A constant, never released: interpreters before 3.11 keep pointing at the name given
// to PyType_FromSpec.
constexpr const char kTypeName[] = "builtins.MetadataCore";

// One-time cells: the cache is written once before the mark is set; readers that see the
// mark read the cache without a lock.
std::atomic<PyTypeObject*> type_cache{nullptr};
std::atomic<bool> type_complete{false};
std::mutex completing_mutex;
std::vector<std::thread::id> completing_threads;  // guarded by completing_mutex

PyObject* metadata_core_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs);
void metadata_core_dealloc(PyObject* object);

Result<PyTypeObject*> create_metadata_core_type() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kClassDoc)},
      {Py_tp_new, reinterpret_cast<void*>(&metadata_core_new)},
      {Py_tp_methods, kMetadataCoreMethods},
      {Py_tp_base, &PyBaseObject_Type},
      {Py_tp_dealloc, reinterpret_cast<void*>(&metadata_core_dealloc)},
      {0, nullptr},
  };
  PyType_Spec spec = {kTypeName, static_cast<int>(sizeof(PyMetadataCore)), 0, Py_TPFLAGS_DEFAULT, slots};
  PyObject* created = PyType_FromSpec(&spec);
  if (created == nullptr) return fail(fetch_python_error());

  PyTypeObject* expected = nullptr;
  if (!type_cache.compare_exchange_strong(expected, reinterpret_cast<PyTypeObject*>(created))) {
    Py_DECREF(created);  // another thread stored its type first
  }
  return type_cache.load();
}

// Completing the class dictionary: MetadataCore has no class attributes, so completion
// only sets the mark. A thread already inside the completion gets the cached type at once.
void complete_type() {
  const auto me = std::this_thread::get_id();
  {
    std::lock_guard lock(completing_mutex);
    if (std::find(completing_threads.begin(), completing_threads.end(), me) != completing_threads.end()) return;
    completing_threads.push_back(me);
  }
  type_complete.store(true, std::memory_order_release);
  std::lock_guard lock(completing_mutex);
  completing_threads.clear();
}

PyObject* metadata_core_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return without_cxx_exceptions([&] { return construct(type, args, kwargs); });
}

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (!reject_constructor_arguments(args, kwargs)) return nullptr;
  engine::MetadataCore state;
  auto object_new = reinterpret_cast<newfunc>(PyType_GetSlot(&PyBaseObject_Type, Py_tp_new));
  PyRef no_args = PyRef::steal(PyTuple_New(0));
  if (!no_args) return nullptr;
  PyObject* object = object_new(type, no_args.get(), nullptr);
  if (object == nullptr) return raise_error(fetch_python_error());  // state is dropped here
  auto* self = reinterpret_cast<PyMetadataCore*>(object);
  new (&self->state) engine::MetadataCore(std::move(state));
  new (&self->code_strings) CodeStrings();
  new (&self->borrow_flag) std::atomic<std::uint64_t>(0);
  return object;
}

void metadata_core_dealloc(PyObject* object) {
  auto* self = reinterpret_cast<PyMetadataCore*>(object);
  self->state.~MetadataCore();  // holds no Python objects: no Python code runs
  self->code_strings.~CodeStrings();  // releases strs only: no Python code runs either
  PyTypeObject* type = Py_TYPE(object);
  auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_slot(object);
  Py_DECREF(type);
}

}  // namespace

Result<PyTypeObject*> metadata_core_type_object() {
  if (type_complete.load(std::memory_order_acquire)) return type_cache.load(std::memory_order_relaxed);
  if (type_cache.load() == nullptr) {
    if (auto created = create_metadata_core_type(); !created) {
      PyObject *type, *value, *traceback;
      PyErr_Fetch(&type, &value, &traceback);
      PyErr_NormalizeException(&type, &value, &traceback);
      PyRef cause = PyRef::steal(value);
      Py_XDECREF(type);
      Py_XDECREF(traceback);
      PyRef error = PyRef::steal(PyObject_CallFunction(
          PyExc_RuntimeError, "s", "An error occurred while initializing class MetadataCore"));
      if (!error) return fail(fetch_python_error());
      PyException_SetCause(error.get(), cause.release());
      PyErr_SetObject(PyExc_RuntimeError, error.get());
      return fail(Error::python_raised());
    }
  }
  complete_type();
  return type_cache.load();
}

void metadata_core_type_failure(const Error& error) {
  raise_error(error);
  PyErr_WriteUnraisable(nullptr);
  fatal_fault("failed to create type object for `MetadataCore`");
}

}  // namespace tovra::python
