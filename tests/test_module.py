"""The module object and the MetadataCore type object as Python sees them."""

import copy
import gc
import importlib
import importlib.util
import pickle
import sys
import types
import weakref

import pytest

import tovra_runtime
from tovra_runtime import MetadataCore

CLASS_DOC = "\n".join(
    [
        "工业级元数据检索引擎核心",
        "",
        "功能\uff1a",
        "1. 高性能倒排索引 (基于 Roaring Bitmaps)",
        "2. 多模式匹配 (基于 Aho-Corasick)",
        "3. 完整 payload 存储与快照读写",
    ]
)

# name -> (text signature, docstring or None)
METHODS = {
    "add_record": ("($self, code, name, pinyin, fields, payload=None)", "兼容旧路径\uff1a注入预先扁平化的字段"),
    "add_record_payload": ("($self, record)", ...),  # checked on its own below
    "build": ("($self)", "必须在所有 add_record 完成后调用"),
    "filter": ("($self, filters)", 'filters: {"field": ["val1", "val2"], "field__not": "val3"}'),
    "find": ("($self, text)", None),
    "get": ("($self, code)", None),
    "get_many": ("($self, codes)", None),
    "save_snapshot": ("($self, full_file_path, index_file_path, manifest_file_path=None)", None),
    "load_snapshot": ("($self, full_file_path, index_file_path)", None),
}

Py_TPFLAGS_IMMUTABLETYPE = 1 << 8
Py_TPFLAGS_HEAPTYPE = 1 << 9
Py_TPFLAGS_BASETYPE = 1 << 10
Py_TPFLAGS_HAVE_GC = 1 << 14


def fresh_module(prepare=None):
    """A new module object made from the extension's definition, executed after prepare(module)."""
    module_spec = importlib.util.spec_from_file_location(tovra_runtime.__spec__.name, tovra_runtime.__file__)
    module = importlib.util.module_from_spec(module_spec)
    assert module is not tovra_runtime
    assert "__all__" not in vars(module) and "MetadataCore" not in vars(module)
    if prepare is not None:
        prepare(module)
    module_spec.loader.exec_module(module)
    return module


# --- the module -----------------------------------------------------------------------


def test_module_shows_only_metadata_core_and_all():
    assert tovra_runtime.__all__ == ["MetadataCore"]
    assert type(tovra_runtime.__all__) is list
    assert tovra_runtime.__doc__ == ""
    assert tovra_runtime.__name__ == "tovra_runtime"
    assert tovra_runtime.MetadataCore is MetadataCore
    interpreter_own = set(vars(types.ModuleType("probe"))) | {"__file__"}
    assert set(vars(tovra_runtime)) - interpreter_own == {"MetadataCore", "__all__"}


def test_star_import_gives_metadata_core_only():
    namespace = {}
    exec("from tovra_runtime import *", namespace)
    assert set(namespace) - {"__builtins__"} == {"MetadataCore"}


def test_reload_changes_nothing():
    assert importlib.reload(tovra_runtime) is tovra_runtime
    assert tovra_runtime.__all__ == ["MetadataCore"]
    assert tovra_runtime.MetadataCore is MetadataCore


def test_reimport_gives_new_module_with_same_type():
    original = sys.modules.pop("tovra_runtime")
    try:
        again = importlib.import_module("tovra_runtime")
        assert again is not original
        assert again.MetadataCore is MetadataCore
        assert again.__all__ == ["MetadataCore"]
        assert again.__all__ is not original.__all__
    finally:
        sys.modules["tovra_runtime"] = original


def test_exec_creates_all_when_absent():
    module = fresh_module()
    assert module.__all__ == ["MetadataCore"]
    assert module.MetadataCore is MetadataCore


def test_exec_appends_to_existing_list_subclass():
    class Names(list):
        pass

    names = Names(["x"])
    module = fresh_module(lambda m: setattr(m, "__all__", names))
    assert module.__all__ is names
    assert names == ["x", "MetadataCore"]
    assert module.MetadataCore is MetadataCore


@pytest.mark.parametrize(
    "value, message",
    [
        (("x",), "'tuple' object is not an instance of 'list'"),
        (None, "'None' is not an instance of 'list'"),
        ("MetadataCore", "'str' object is not an instance of 'list'"),
    ],
    ids=["tuple", "None", "str"],
)
def test_exec_refuses_all_that_is_no_list(value, message):
    module = None

    def prepare(m):
        nonlocal module
        module = m
        m.__all__ = value

    with pytest.raises(TypeError) as raised:
        fresh_module(prepare)
    assert str(raised.value) == message
    assert raised.value.__cause__ is None
    assert module.__all__ is value
    assert "MetadataCore" not in vars(module)


def test_exec_uses_attribute_error_subclass_as_absent():
    class Missing(AttributeError):
        pass

    def module_getattr(name):
        raise Missing(name)

    module = fresh_module(lambda m: setattr(m, "__getattr__", module_getattr))
    assert module.__all__ == ["MetadataCore"]


def test_exec_passes_on_other_lookup_errors():
    def module_getattr(name):
        raise KeyError(name)

    module = None

    def prepare(m):
        nonlocal module
        module = m
        m.__getattr__ = module_getattr

    with pytest.raises(KeyError):
        fresh_module(prepare)
    assert "MetadataCore" not in vars(module)


@pytest.mark.parametrize("refused", ["__all__", "MetadataCore"])
def test_exec_passes_on_set_attribute_errors(refused):
    class Guarded(types.ModuleType):
        def __setattr__(self, name, value):
            if name == refused:
                raise OSError(f"refused {name}")
            super().__setattr__(name, value)

    with pytest.raises(OSError, match=f"^refused {refused}$"):
        fresh_module(lambda m: setattr(m, "__class__", Guarded))


# --- the type object -------------------------------------------------------------------


def test_type_names_and_signature():
    assert MetadataCore.__module__ == "builtins"
    assert MetadataCore.__name__ == "MetadataCore"
    assert MetadataCore.__qualname__ == "MetadataCore"
    assert MetadataCore.__text_signature__ == "()"
    assert MetadataCore.__doc__ == CLASS_DOC
    assert MetadataCore.__base__ is object
    assert MetadataCore.__mro__ == (MetadataCore, object)


def test_type_flags_and_layout():
    flags = MetadataCore.__flags__
    assert flags & Py_TPFLAGS_HEAPTYPE
    assert not flags & (Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE)
    assert MetadataCore.__dictoffset__ == 0
    assert MetadataCore.__weakrefoffset__ == 0
    assert MetadataCore.__itemsize__ == 0


@pytest.mark.parametrize("name", list(METHODS))
def test_method_signature_and_doc(name):
    signature, doc = METHODS[name]
    method = getattr(MetadataCore, name)
    assert method.__name__ == name
    assert method.__qualname__ == f"MetadataCore.{name}"
    assert method.__text_signature__ == signature
    if doc is not ...:
        assert method.__doc__ == doc


def test_add_record_payload_doc():
    doc = MetadataCore.add_record_payload.__doc__
    assert doc.startswith("新路径\uff1a直接注入完整 record payload\uff0c")
    assert "扁平化" in doc[len("新路径：直接注入完整 record payload，") :]
    assert "\n" not in doc


def test_class_attributes_are_the_nine_methods():
    # copyreg caches __slotnames__ on the class once an instance has been offered to pickle.
    assert set(vars(MetadataCore)) - {"__slotnames__"} == set(METHODS) | {"__module__", "__doc__", "__new__"}
    assert list(vars(MetadataCore)).count("get") == 1
    public = {name for name in dir(MetadataCore) if not name.startswith("_")}
    assert public == set(METHODS)


def test_subclassing_refused():
    with pytest.raises(TypeError, match="not an acceptable base type"):

        class Sub(MetadataCore):
            pass


def test_instance_takes_no_attributes(core):
    with pytest.raises(AttributeError):
        core.extra = 1
    with pytest.raises(AttributeError):
        core.get = None
    assert not hasattr(core, "__dict__")


def test_no_weak_references(core):
    with pytest.raises(TypeError):
        weakref.ref(core)


@pytest.mark.parametrize(
    "action",
    [
        pickle.dumps,
        lambda obj: pickle.dumps(obj, protocol=0),
        lambda obj: pickle.dumps(obj, protocol=pickle.HIGHEST_PROTOCOL),
        copy.copy,
        copy.deepcopy,
    ],
    ids=["pickle", "pickle-0", "pickle-highest", "copy", "deepcopy"],
)
def test_instances_cannot_be_pickled_or_copied(core, action):
    with pytest.raises(TypeError):
        action(core)


def test_class_cannot_be_pickled_by_reference():
    with pytest.raises(pickle.PicklingError):
        pickle.dumps(MetadataCore)


def test_instances_are_not_gc_tracked(core):
    assert not gc.is_tracked(core)
    assert not any(obj is core for obj in gc.get_objects())


def test_class_can_be_changed():
    MetadataCore.extra_attribute = 7
    try:
        assert MetadataCore().extra_attribute == 7
    finally:
        del MetadataCore.extra_attribute
    assert not hasattr(MetadataCore, "extra_attribute")


def test_instance_holds_and_returns_its_type_reference():
    before = sys.getrefcount(MetadataCore)
    instances = [MetadataCore() for _ in range(10)]
    assert sys.getrefcount(MetadataCore) == before + 10
    del instances
    assert sys.getrefcount(MetadataCore) == before


def test_instances_come_only_from_its_own_constructor():
    # An instance made around the engine state's back would have no state to drop.
    with pytest.raises(TypeError):
        object.__new__(MetadataCore)
    with pytest.raises(TypeError):
        MetadataCore.__new__(object)
    assert type(MetadataCore.__new__(MetadataCore)) is MetadataCore


def test_instances_are_distinct():
    a, b = MetadataCore(), MetadataCore()
    assert a is not b
    assert type(a) is MetadataCore
    assert a != b


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((1,), {}, "MetadataCore.__new__() takes 0 positional arguments but 1 was given"),
        ((1, 2), {}, "MetadataCore.__new__() takes 0 positional arguments but 2 were given"),
        ((), {"x": 1}, "MetadataCore.__new__() got an unexpected keyword argument 'x'"),
        ((), {"y": 1, "x": 2}, "MetadataCore.__new__() got an unexpected keyword argument 'y'"),
        ((1,), {"x": 1}, "MetadataCore.__new__() takes 0 positional arguments but 1 was given"),
    ],
    ids=["one-positional", "two-positional", "keyword", "first-keyword", "positional-wins"],
)
def test_constructor_rejects_arguments(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        MetadataCore(*args, **kwargs)
    assert str(raised.value) == message
