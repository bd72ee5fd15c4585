// The method table of MetadataCore: names, calling conventions, docstrings with their
// text signatures, parameter descriptions and borrow kinds.
#include "python/methods.hpp"

namespace tovra::python {

namespace {

using enum BorrowKind;

// Specs sit at namespace scope because their addresses serve as template arguments. The number
// counts the leading required names: here 4 of 5, so only payload may be left out.
constexpr MethodSpec kAddRecord{"add_record", {"code", "name", "pinyin", "fields", "payload"}, 4, kExclusive};
constexpr MethodSpec kAddRecordPayload{"add_record_payload", {"record"}, 1, kExclusive};
constexpr MethodSpec kBuild{"build", {}, 0, kExclusive};
// Shared, so Python code run by the conversion, such as a set subclass's iteration, can still call
// find or get on the same object; add_record there fails with "Already borrowed".
constexpr MethodSpec kFilter{"filter", {"filters"}, 1, kShared};
constexpr MethodSpec kFind{"find", {"text"}, 1, kShared};
constexpr MethodSpec kGet{"get", {"code"}, 1, kShared};
constexpr MethodSpec kGetMany{"get_many", {"codes"}, 1, kShared};
constexpr MethodSpec kSaveSnapshot{
    "save_snapshot", {"full_file_path", "index_file_path", "manifest_file_path"}, 2, kShared};
constexpr MethodSpec kLoadSnapshot{"load_snapshot", {"full_file_path", "index_file_path"}, 2, kExclusive};

// The entry takes four parameters but PyCFunction two, hence the casts. The flags tell the
// interpreter the real signature, so flags and entry type must change together.
template <const MethodSpec& kSpec, MethodBody kBody>
PyMethodDef fastcall(const char* doc) {
  return {kSpec.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kSpec, kBody>)),
          METH_FASTCALL | METH_KEYWORDS, doc};
}

}  // namespace

// The interpreter reads up to the all-null entry. In each docstring, the text before "--" becomes
// the signature shown by inspect and must match the spec by hand. build uses METH_NOARGS, so the
// interpreter itself rejects arguments.
PyMethodDef kMetadataCoreMethods[] = {
    fastcall<kAddRecord, add_record_method>(
        "add_record($self, code, name, pinyin, fields, payload=None)\n--\n\n兼容旧路径：注入预先扁平化的字段"),
    fastcall<kAddRecordPayload, add_record_payload_method>(
        "add_record_payload($self, record)\n--\n\n新路径：直接注入完整 record payload，由引擎完成字段扁平化"),
    {kBuild.name, reinterpret_cast<PyCFunction>(&noargs_entry<kBuild, build_method>), METH_NOARGS,
     "build($self)\n--\n\n必须在所有 add_record 完成后调用"},
    fastcall<kFilter, filter_method>(
        "filter($self, filters)\n--\n\nfilters: {\"field\": [\"val1\", \"val2\"], \"field__not\": \"val3\"}"),
    fastcall<kFind, find_method>("find($self, text)\n--\n\n"),
    fastcall<kGet, get_method>("get($self, code)\n--\n\n"),
    fastcall<kGetMany, get_many_method>("get_many($self, codes)\n--\n\n"),
    fastcall<kSaveSnapshot, save_snapshot_method>(
        "save_snapshot($self, full_file_path, index_file_path, manifest_file_path=None)\n--\n\n"),
    fastcall<kLoadSnapshot, load_snapshot_method>("load_snapshot($self, full_file_path, index_file_path)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

// The exception is already pending on return, so the caller should fail with the returned Error
// before making other API calls.
Error not_implemented(const char* method) {
  PyErr_Format(PyExc_NotImplementedError, "MetadataCore.%s() is not implemented yet", method);
  return Error::python_raised();
}

}  // namespace tovra::python
