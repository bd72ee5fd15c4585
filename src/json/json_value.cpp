#include "json/json_value.hpp"

#include <algorithm>
#include <cstddef>

namespace tovra::json {

namespace {
bool key_less(const JsonMember& m, std::string_view key) { return std::string_view(m.key) < key; }
}  // namespace

JsonObject JsonObject::from_members(std::vector<JsonMember> members) {
  JsonObject object;
  // Text our writer made comes in order already (a payload file's millions of members).
  const auto strictly_ascending = [&] {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!(members[i - 1].key < members[i].key)) return false;
    }
    return true;
  };
  if (strictly_ascending()) {
    object.members_ = std::move(members);
    return object;
  }
  // Both sorts are stable: equal keys stay in input order and the last of each run wins.
  // Payload objects are small; the insertion sort spares stable_sort's temporary buffer.
  constexpr std::size_t kInsertionSortMax = 16;
  if (members.size() <= kInsertionSortMax) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!(members[i].key < members[i - 1].key)) continue;
      JsonMember moving = std::move(members[i]);
      std::size_t j = i;
      for (; j > 0 && moving.key < members[j - 1].key; --j) members[j] = std::move(members[j - 1]);
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  }
  // Equal keys collapse in place, so the object takes over the vector as it is.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (kept != 0 && members[kept - 1].key == members[i].key) {
      members[kept - 1].value = std::move(members[i].value);
    } else {
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
  object.members_ = std::move(members);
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
