#include "python/methods.hpp"

namespace tovra::python {

Result<PyRef> add_record_method(PyMetadataCore&, const Arguments& args) {
  auto code = args.text(0);
  if (!code) return fail(code.error());
  auto name = args.text(1);
  if (!name) return fail(name.error());
  auto pinyin = args.text(2);
  if (!pinyin) return fail(pinyin.error());
  auto fields = args.dict(3);
  if (!fields) return fail(fields.error());
  if (!args.is_absent(4)) {
    if (auto payload = args.dict(4); !payload) return fail(payload.error());
  }
  return fail(not_implemented("add_record"));
}

}  // namespace tovra::python
