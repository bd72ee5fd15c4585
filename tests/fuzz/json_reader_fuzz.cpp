// The JSON reader on any bytes: a value or a positioned error, never a crash, a leak or a
// stack overflow. An accepted text, written by our writer and read again, gives the same
// value and the same text; the span option agrees with reading and with writing; skipping
// fails exactly where reading does (but for a number's range and the nesting limit, which
// skipping does not have).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json_cursor.hpp"
#include "json/json_reader.hpp"
#include "json/json_writer.hpp"

namespace {

using tovra::JsonError;
using namespace tovra::json;

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool same_error(const JsonError& a, const JsonError& b) {
  return a.message == b.message && a.line == b.line && a.column == b.column;
}

std::string compact(const JsonValue& value) {
  std::string out;
  write_json_compact(value, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = read_json_value(text);

  JsonCursor span_cursor(text);
  JsonValue rebuilt;
  auto span = span_cursor.read_value_span(&rebuilt);
  JsonResult<void> span_end = span ? span_cursor.finish() : JsonResult<void>();

  JsonCursor skip_cursor(text);
  auto skipped = skip_cursor.skip_value();
  if (skipped) skipped = skip_cursor.finish();

  if (!value) {
    const JsonError& error = value.error();
    check(error.line >= 1, "an error carries a position");
    check(!span || !span_end, "the span option fails where reading fails");
    check(same_error(span ? span_end.error() : span.error(), error), "the span option's error is reading's");
    if (error.message != "number out of range" && error.message != "recursion limit exceeded") {
      check(!skipped && same_error(skipped.error(), error), "skipping fails where reading fails");
    }
    return 0;
  }
  check(span && span_end, "the span option accepts what reading accepts");
  check(skipped.has_value(), "skipping accepts what reading accepts");

  const std::string written = compact(*value);
  const auto again = read_json_value(written);
  check(again.has_value() && *again == *value, "the writer's text reads back as the value");
  check(compact(*again) == written, "writing the value read back gives the same text");

  const std::string_view bytes = text.substr(span->begin, span->end - span->begin);
  check(span->writer_form == (bytes == written), "writer's form exactly when the text is the writer's");
  if (!span->writer_form) check(compact(rebuilt) == written, "the span option hands back the value read");
  JsonCursor written_cursor(written);
  const auto written_span = written_cursor.read_value_span();
  check(written_span && written_span->writer_form && written_span->end == written.size(),
        "the writer's text is in the writer's form");
  return 0;
}
