// JsonValue: the engine's payload value. Null, bool, integer (u64 for values >= 0, i64
// for negative ones), finite double, string, array, and object. An object keeps its
// members sorted by the bytes of their keys, and an equal key replaces the earlier member,
// so {"b":1,"a":2} is held (and written) as {"a":2,"b":1}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovra::json {

class JsonValue;
struct JsonMember;

using JsonArray = std::vector<JsonValue>;

class JsonObject {
 public:
  // The special members are defined below JsonMember, where the member type is complete
  // (the vector's own must not be instantiated before that).
  JsonObject() noexcept;
  JsonObject(const JsonObject&);
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(const JsonObject&);
  JsonObject& operator=(JsonObject&&) noexcept;
  ~JsonObject();

  // Builds an object from members in any order; of equal keys the one given last wins.
  static JsonObject from_members(std::vector<JsonMember> members);

  // Inserts in key order, replacing the value of an equal key.
  void insert_or_assign(std::string key, JsonValue value);

  // The member's value, or nullptr when the object has no such key.
  [[nodiscard]] const JsonValue* find(std::string_view key) const;

  [[nodiscard]] std::size_t size() const noexcept;
  [[nodiscard]] bool empty() const noexcept;
  [[nodiscard]] std::vector<JsonMember>::const_iterator begin() const noexcept;
  [[nodiscard]] std::vector<JsonMember>::const_iterator end() const noexcept;

  friend bool operator==(const JsonObject&, const JsonObject&);

 private:
  std::vector<JsonMember> members_;  // ascending key bytes, keys distinct
};

class JsonValue {
 public:
  enum class Kind : unsigned char { kNull, kBool, kU64, kI64, kF64, kString, kArray, kObject };

  JsonValue() noexcept : v_(nullptr) {}
  JsonValue(std::nullptr_t) noexcept : v_(nullptr) {}
  JsonValue(bool b) noexcept : v_(b) {}
  JsonValue(std::uint64_t u) noexcept : v_(u) {}
  // Negative integers only: a value >= 0 is always held as u64.
  static JsonValue from_i64(std::int64_t i) noexcept {
    return i >= 0 ? JsonValue(static_cast<std::uint64_t>(i)) : JsonValue(I64{i});
  }
  // Finite values only; the callers map NaN and infinities to null before.
  JsonValue(double d) noexcept : v_(d) {}
  JsonValue(std::string s) noexcept : v_(std::move(s)) {}
  JsonValue(std::string_view s) : v_(std::string(s)) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(JsonArray a) noexcept : v_(std::move(a)) {}
  JsonValue(JsonObject o) noexcept : v_(std::move(o)) {}

  [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  [[nodiscard]] bool is_null() const noexcept { return kind() == Kind::kNull; }
  [[nodiscard]] bool is_string() const noexcept { return kind() == Kind::kString; }
  [[nodiscard]] bool is_object() const noexcept { return kind() == Kind::kObject; }
  [[nodiscard]] bool is_array() const noexcept { return kind() == Kind::kArray; }

  // Accessors: the caller has checked kind().
  [[nodiscard]] bool as_bool() const noexcept { return *std::get_if<bool>(&v_); }
  [[nodiscard]] std::uint64_t as_u64() const noexcept { return *std::get_if<std::uint64_t>(&v_); }
  [[nodiscard]] std::int64_t as_i64() const noexcept { return std::get_if<I64>(&v_)->value; }
  [[nodiscard]] double as_f64() const noexcept { return *std::get_if<double>(&v_); }
  [[nodiscard]] const std::string& as_string() const noexcept { return *std::get_if<std::string>(&v_); }
  [[nodiscard]] const JsonArray& as_array() const noexcept { return *std::get_if<JsonArray>(&v_); }
  [[nodiscard]] const JsonObject& as_object() const noexcept { return *std::get_if<JsonObject>(&v_); }
  [[nodiscard]] JsonArray& as_array() noexcept { return *std::get_if<JsonArray>(&v_); }
  [[nodiscard]] JsonObject& as_object() noexcept { return *std::get_if<JsonObject>(&v_); }

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  struct I64 {
    std::int64_t value;
    friend bool operator==(I64, I64) = default;
  };
  explicit JsonValue(I64 i) noexcept : v_(i) {}
  // Alternative order is the order of Kind.
  std::variant<std::nullptr_t, bool, std::uint64_t, I64, double, std::string, JsonArray, JsonObject> v_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

inline JsonObject::JsonObject() noexcept = default;
inline JsonObject::JsonObject(const JsonObject&) = default;
inline JsonObject::JsonObject(JsonObject&&) noexcept = default;
inline JsonObject& JsonObject::operator=(const JsonObject&) = default;
inline JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
inline JsonObject::~JsonObject() = default;
inline std::size_t JsonObject::size() const noexcept { return members_.size(); }
inline bool JsonObject::empty() const noexcept { return members_.empty(); }
inline std::vector<JsonMember>::const_iterator JsonObject::begin() const noexcept { return members_.begin(); }
inline std::vector<JsonMember>::const_iterator JsonObject::end() const noexcept { return members_.end(); }

}  // namespace tovra::json
