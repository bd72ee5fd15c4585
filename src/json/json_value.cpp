#include "json/json_value.hpp"

#include <algorithm>

namespace tovra::json {

namespace {
bool key_less(const JsonMember& m, std::string_view key) { return std::string_view(m.key) < key; }
}  // namespace

JsonObject JsonObject::from_members(std::vector<JsonMember> members) {
  // Stable sort keeps equal keys in input order; the last of each run wins.
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  JsonObject object;
  object.members_.reserve(members.size());
  for (auto& member : members) {
    if (!object.members_.empty() && object.members_.back().key == member.key) {
      object.members_.back().value = std::move(member.value);
    } else {
      object.members_.push_back(std::move(member));
    }
  }
  return object;
}

void JsonObject::insert_or_assign(std::string key, JsonValue value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), key_less);
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
  } else {
    members_.insert(it, JsonMember{std::move(key), std::move(value)});
  }
}

const JsonValue* JsonObject::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  return (it != members_.end() && it->key == key) ? &it->value : nullptr;
}

bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

}  // namespace tovra::json
