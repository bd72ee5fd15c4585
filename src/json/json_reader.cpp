#include "json/json_reader.hpp"

#include <iterator>
#include <utility>

#include "common/fatal.hpp"

namespace tovra::json {

JsonResult<JsonValue> JsonCursor::read_value() {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  switch (*token) {
    case JsonToken::kString: {
      auto text = read_string();
      if (!text) return std::unexpected(std::move(text.error()));
      return JsonValue(*text);
    }
    case JsonToken::kNumber: return read_number();
    case JsonToken::kNull:
    case JsonToken::kTrue:
    case JsonToken::kFalse: return read_literal();
    case JsonToken::kArray: {
      if (auto opened = enter_array(); !opened) return std::unexpected(std::move(opened.error()));
      JsonArray elements;
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto element = read_value();
        if (!element) return element;
        elements.push_back(std::move(*element));
      }
      return JsonValue(std::move(elements));
    }
    case JsonToken::kObject: {
      if (auto opened = enter_object(); !opened) return std::unexpected(std::move(opened.error()));
      std::vector<JsonMember> members;
      for (;;) {
        auto name = next_member();
        if (!name) return std::unexpected(std::move(name.error()));
        if (!*name) break;
        std::string key(**name);
        auto value = read_value();
        if (!value) return value;
        members.push_back({std::move(key), std::move(*value)});
      }
      // Collected first and ordered once: a payload file's object has millions of members.
      return JsonValue(JsonObject::from_members(std::move(members)));
    }
  }
  TOVRA_ASSERT(false);
  return JsonValue();
}

// read_value without building: the same calls, and the writer-form checks that only a
// whole value has (member order).
JsonResult<void> JsonCursor::check_value_form() {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  switch (*token) {
    case JsonToken::kString: {
      auto text = read_string();
      if (!text) return std::unexpected(std::move(text.error()));
      return {};
    }
    case JsonToken::kNumber: {
      auto number = read_number();
      if (!number) return std::unexpected(std::move(number.error()));
      return {};
    }
    case JsonToken::kNull:
    case JsonToken::kTrue:
    case JsonToken::kFalse: {
      auto literal = read_literal();
      if (!literal) return std::unexpected(std::move(literal.error()));
      return {};
    }
    case JsonToken::kArray: {
      if (auto opened = enter_array(); !opened) return opened;
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        if (auto element = check_value_form(); !element) return element;
      }
    }
    case JsonToken::kObject: {
      if (auto opened = enter_object(); !opened) return opened;
      // The previous name: a view into the text, or a copy when escapes were decoded (the
      // decoding buffer is reused by the next string).
      std::string previous_copy;
      std::string_view previous;
      bool has_previous = false;
      for (;;) {
        auto name = next_member();
        if (!name) return std::unexpected(std::move(name.error()));
        if (!*name) return {};
        if (writer_form_) {
          if (has_previous && !(previous < **name)) writer_form_ = false;
          if ((*name)->data() == decoded_.data()) {
            previous_copy.assign(**name);
            previous = previous_copy;
          } else {
            previous = **name;
          }
          has_previous = true;
        }
        if (auto value = check_value_form(); !value) return value;
      }
    }
  }
  TOVRA_ASSERT(false);
  return {};
}

JsonResult<ValueSpan> JsonCursor::read_value_span(JsonValue* value) {
  if (auto token = begin_value(); !token) return std::unexpected(std::move(token.error()));
  const char* const start = pos_;
  const std::size_t depth = depth_;
  const bool first = first_;
  spaced_ = false;
  writer_form_ = true;
  track_form_ = true;
  const auto checked = check_value_form();
  track_form_ = false;
  if (!checked) return std::unexpected(std::move(checked.error()));
  const ValueSpan span{static_cast<std::size_t>(start - begin_), offset(), writer_form_ && !spaced_};
  if (value != nullptr && !span.writer_form) {
    const char* const stop = pos_;
    pos_ = start;
    depth_ = depth;
    first_ = first;
    auto read = read_value();
    TOVRA_ASSERT(read.has_value() && pos_ == stop);
    *value = std::move(*read);
  }
  return span;
}

JsonResult<JsonValue> read_json_value(std::string_view text) {
  JsonCursor cursor(text);
  auto value = cursor.read_value();
  if (!value) return value;
  if (auto end = cursor.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

}  // namespace tovra::json
