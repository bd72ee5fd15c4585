#include "json/json_reader.hpp"

#include <iterator>
#include <utility>

#include "common/fatal.hpp"

namespace tovra::json {

namespace {

// The collected items of one container as a vector of their own: moved out element by
// element into an exact allocation, so the scratch keeps its capacity for the next
// container at its depth; a large one (a payload file's outer object) is taken over whole.
template <class T>
std::vector<T> take_collected(std::vector<T>& scratch) {
  constexpr std::size_t kTakeWhole = 256;
  if (scratch.size() > kTakeWhole) return std::exchange(scratch, {});
  std::vector<T> items(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
  scratch.clear();
  return items;
}

// Byte order of names; they are short, and most differ early, so a loop beats memcmp's call.
bool name_less(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

}  // namespace

JsonResult<JsonValue> JsonCursor::read_value() {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  JsonValue value;
  if (auto read = value_here(*token, value); !read) return std::unexpected(std::move(read.error()));
  return value;
}

JsonResult<void> JsonCursor::scalar_here(JsonToken token, JsonValue* out) {
  switch (token) {
    case JsonToken::kString: {
      auto text = string_here();
      if (!text) return std::unexpected(std::move(text.error()));
      if (out != nullptr) *out = JsonValue(std::string(*text));
      return {};
    }
    case JsonToken::kNumber: {
      auto number = number_here();
      if (!number) return std::unexpected(std::move(number.error()));
      if (out != nullptr) *out = *number;
      return {};
    }
    case JsonToken::kNull:
    case JsonToken::kTrue:
    case JsonToken::kFalse: {
      auto literal = literal_here(token);
      if (!literal) return std::unexpected(std::move(literal.error()));
      if (out != nullptr) *out = *literal;
      return {};
    }
    case JsonToken::kArray:
    case JsonToken::kObject: break;
  }
  TOVRA_ASSERT(false);
  return {};
}

// Builds in place, each value in the slot it ends in, since a move of a JsonValue is a
// visit of its alternative.
JsonResult<void> JsonCursor::value_here(JsonToken token, JsonValue& out) {
  if (token != JsonToken::kArray && token != JsonToken::kObject) return scalar_here(token, &out);
  if (auto opened = open_here(); !opened) return opened;
  // Sized once: references into them stay valid while nested containers are read.
  if (member_scratch_.empty()) {
    member_scratch_.resize(kMaxDepth + 1);
    element_scratch_.resize(kMaxDepth + 1);
  }
  if (token == JsonToken::kArray) {
    JsonArray& elements = element_scratch_[depth_];
    elements.clear();
    for (;;) {
      auto more = next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto element = begin_value();
      if (!element) return std::unexpected(std::move(element.error()));
      if (auto read = value_here(*element, elements.emplace_back()); !read) return read;
    }
    out = JsonValue(take_collected(elements));
    return {};
  }
  std::vector<JsonMember>& members = member_scratch_[depth_];
  members.clear();
  for (;;) {
    auto name = next_member();
    if (!name) return std::unexpected(std::move(name.error()));
    if (!*name) break;
    JsonMember& member = members.emplace_back(JsonMember{std::string(**name), JsonValue()});
    auto value = begin_value();
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto read = value_here(*value, member.value); !read) return read;
  }
  // Collected first and ordered once: a payload file's object has millions of members.
  out = JsonValue(JsonObject::from_members(take_collected(members)));
  return {};
}

// value_here without building: the same calls, and the writer-form checks that only a
// whole value has (member order).
JsonResult<void> JsonCursor::check_form_here(JsonToken token) {
  if (token != JsonToken::kArray && token != JsonToken::kObject) return scalar_here(token, nullptr);
  if (auto opened = open_here(); !opened) return opened;
  if (token == JsonToken::kArray) {
    for (;;) {
      auto more = next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return {};
      auto element = begin_value();
      if (!element) return std::unexpected(std::move(element.error()));
      if (auto checked = check_form_here(*element); !checked) return checked;
    }
  }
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
      if (has_previous && !name_less(previous, **name)) writer_form_ = false;
      if ((*name)->data() == decoded_.data()) {
        previous_copy.assign(**name);
        previous = previous_copy;
      } else {
        previous = **name;
      }
      has_previous = true;
    }
    auto value = begin_value();
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto checked = check_form_here(*value); !checked) return checked;
  }
}

JsonResult<ValueSpan> JsonCursor::read_value_span(JsonValue* value) {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  const char* const start = pos_;
  const std::size_t depth = depth_;
  const bool first = first_;
  spaced_ = false;
  writer_form_ = true;
  track_form_ = true;
  const auto checked = check_form_here(*token);
  track_form_ = false;
  if (!checked) return std::unexpected(std::move(checked.error()));
  const ValueSpan span{static_cast<std::size_t>(start - begin_), offset(), writer_form_ && !spaced_};
  if (value != nullptr && !span.writer_form) {
    const char* const stop = pos_;
    pos_ = start;
    depth_ = depth;
    first_ = first;
    const auto read = value_here(*token, *value);
    TOVRA_ASSERT(read.has_value() && pos_ == stop);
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
