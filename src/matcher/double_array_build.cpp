// Building the double array level by level, without a trie: each state owns the range of
// the patterns that pass through it (ids in `order_`, ascending within the range), and
// grouping that range by the next unit gives its children. Time and memory grow with the
// patterns' total length: every pattern is read once a unit, and besides the array the
// build holds the ids, about two levels of work items and a bitmap of the taken slots.
#include <algorithm>
#include <deque>
#include <utility>

#include "matcher/double_array.hpp"
#include "matcher/free_slots.hpp"
#include "matcher/limits.hpp"

namespace tovra::matcher {

template <class Units>
class DoubleArrayBuilder {
  using Automaton = DoubleArray<Units>;

 public:
  DoubleArrayBuilder(std::span<const std::string_view> patterns, Automaton& out, const Limits& limits,
                     const DoubleArrayLayout& layout)
      : patterns_(patterns), out_(out), limits_(limits), codes_(out.units_.count()) {
    std::uint64_t bytes = 0;
    for (const std::uint32_t length : out.lengths_) bytes += length;
    // Ample for any pattern set (there are at most as many states as bytes); past it the
    // side table takes over.
    max_slots_ = layout.max_slots != 0 ? layout.max_slots : 2 * bytes + codes_ + 64;
    // Children in the side table take the lowest free slot, below the number of states
    // (at most bytes + 1) plus the dead one.
    const std::uint64_t high = std::max(max_slots_, bytes + 3);
    const std::uint64_t reserve = std::min(high + codes_ + 1, limits.max_state_id + 1);
    out.slots_ = MappedArray<Slot>(reserve);
    slots_ = out.slots_.data();
  }

  [[nodiscard]] Result<void> run() {
    slots_[Automaton::kDead].match = Automaton::kSpecial;
    slots_[Automaton::kRoot].match = Automaton::kNoMatch;
    order_.reserve(patterns_.size());
    for (std::uint32_t id = 0; id < patterns_.size(); ++id) {
      if (!patterns_[id].empty()) order_.push_back(id);  // an empty pattern never matches
    }
    if (!order_.empty()) {
      if (auto e = check_ids(free_.high())) return fail(std::move(*e));
      // The root's range holds all patterns: its scratch is given back at once.
      if (auto e = expand({Automaton::kRoot, 0, static_cast<std::uint32_t>(order_.size()), 0})) {
        return fail(std::move(*e));
      }
      release(keys_), release(unit_codes_), release(ids_);
    }
    // First in, first out: level by level, without the copies of a growing vector.
    while (!queue_.empty()) {
      const Item item = queue_.front();
      queue_.pop_front();
      if (auto e = expand(item)) return fail(std::move(*e));
    }
    finish();
    return {};
  }

 private:
  struct Item {
    std::uint32_t slot;
    std::uint32_t begin;   // the patterns through the state: order_[begin, end), all longer than offset
    std::uint32_t end;
    std::uint32_t offset;  // the state's depth in bytes
  };
  struct Child {
    std::uint32_t code;
    std::uint32_t own;    // the first added pattern that ends here, or kNoMatch
    std::uint32_t begin;  // the patterns that go on: order_[begin, end)
    std::uint32_t end;
    std::uint32_t offset;
  };

  template <class T>
  static void release(std::vector<T>& v) {
    std::vector<T>().swap(v);
  }

  [[nodiscard]] Unit unit_at(std::uint32_t id, std::uint32_t offset) const noexcept {
    const std::string_view p = patterns_[id];
    return out_.units_.read(reinterpret_cast<const std::uint8_t*>(p.data()), offset, p.size());
  }

  // The highest slot ever taken is high - 1, and base + code reaches high + count().
  [[nodiscard]] std::optional<Error> check_ids(std::uint64_t high) const {
    if (high + codes_ <= limits_.max_state_id) return std::nullopt;
    return check_state_id(limits_.max_state_id + 1, limits_);
  }

  // Sorts order_[item.begin, item.end) by the unit at item.offset (stable: ids stay
  // ascending within a unit) and fills children_ with one entry per unit.
  void group(const Item& item) {
    children_.clear();
    const std::uint32_t n = item.end - item.begin;
    std::uint32_t* ids = order_.data() + item.begin;
    const auto add = [&](std::uint32_t code, std::uint32_t begin, std::uint32_t end) {
      children_.push_back({code, Automaton::kNoMatch, begin, end, 0});
    };
    if (n >= 64 && std::uint64_t{n} * 4 >= codes_) {
      // Wide ranges (the root's above all): counting sort over the codes.
      unit_codes_.resize(n);
      for (std::uint32_t k = 0; k < n; ++k) unit_codes_[k] = unit_at(ids[k], item.offset).code;
      counts_.assign(codes_ + 1, 0);
      for (const std::uint32_t code : unit_codes_) ++counts_[code];
      std::uint32_t at = 0;
      for (std::uint32_t code = 1; code <= codes_; ++code) {
        const std::uint32_t count = counts_[code];
        if (count == 0) continue;
        add(code, item.begin + at, item.begin + at + count);
        counts_[code] = at;
        at += count;
      }
      ids_.resize(n);
      for (std::uint32_t k = 0; k < n; ++k) ids_[counts_[unit_codes_[k]]++] = ids[k];
      std::copy(ids_.begin(), ids_.end(), ids);
      return;
    }
    keys_.resize(n);
    for (std::uint32_t k = 0; k < n; ++k) keys_[k] = (std::uint64_t{unit_at(ids[k], item.offset).code} << 32) | ids[k];
    std::sort(keys_.begin(), keys_.end());
    for (std::uint32_t k = 0; k < n; ++k) {
      ids[k] = static_cast<std::uint32_t>(keys_[k]);
      const auto code = static_cast<std::uint32_t>(keys_[k] >> 32);
      if (k == 0 || code != children_.back().code) {
        add(code, item.begin + k, item.begin + k + 1);
      } else {
        ++children_.back().end;
      }
    }
  }

  // Places the children of one state and queues those that have children of their own.
  [[nodiscard]] std::optional<Error> expand(const Item& item) {
    group(item);
    child_codes_.clear();
    for (Child& child : children_) {
      child.offset = item.offset + unit_at(order_[child.begin], item.offset).length;
      // Patterns that end at the child leave its range; the lowest id among them is its own.
      std::uint32_t kept = child.begin;
      for (std::uint32_t k = child.begin; k < child.end; ++k) {
        const std::uint32_t id = order_[k];
        if (out_.lengths_[id] == child.offset) {
          if (child.own == Automaton::kNoMatch) child.own = id;
        } else {
          order_[kept++] = id;
        }
      }
      child.end = kept;
      child_codes_.push_back(child.code);
    }
    if (const auto base = free_.find_base(child_codes_, max_slots_)) {
      if (auto e = check_ids(std::max<std::uint64_t>(free_.high(), std::uint64_t{*base} + child_codes_.back() + 1))) {
        return e;
      }
      slots_[item.slot].base = *base;
      for (const Child& child : children_) {
        free_.take(*base + child.code);
        add_state(*base + child.code, item.slot, item.slot, child);
      }
      return std::nullopt;
    }
    // No room within max_slots_: the children go to any free slots and into the side table.
    auto& sparse = out_.sparse_;
    slots_[item.slot].base = static_cast<std::uint32_t>(sparse.size()) + 1;  // + 1: not a leaf
    slots_[item.slot].fail |= Automaton::kSparse;
    sparse.push_back({item.slot, static_cast<std::uint32_t>(out_.sparse_children_.size()),
                      static_cast<std::uint32_t>(children_.size())});
    for (const Child& child : children_) {
      const std::uint32_t slot = free_.front();
      if (auto e = check_ids(std::max<std::uint64_t>(free_.high(), std::uint64_t{slot} + 1))) return e;
      free_.take(slot);
      out_.sparse_children_.push_back({child.code, slot});
      add_state(slot, item.slot, Automaton::kSideChild, child);
    }
    return std::nullopt;
  }

  [[nodiscard]] std::uint32_t fail_of(std::uint32_t state) const noexcept {
    return slots_[state].fail & ~Automaton::kSparse;
  }

  // The child of state on code, or kDead; state's children are all placed.
  [[nodiscard]] std::uint32_t child_of(std::uint32_t state, std::uint32_t code) const noexcept {
    const Slot& here = slots_[state];
    if ((here.fail & Automaton::kSparse) == 0) {
      const std::uint32_t next = here.base + code;
      return slots_[next].check == state ? next : Automaton::kDead;
    }
    const auto& entry = out_.sparse_[here.base - 1];
    const auto* first = out_.sparse_children_.data() + entry.first;
    const auto* last = first + entry.count;
    const auto* it = std::lower_bound(first, last, code, [](const auto& c, std::uint32_t v) { return c.code < v; });
    return it != last && it->code == code ? it->slot : Automaton::kDead;
  }

  // The leftmost rules: a state where a pattern ends keeps it and fails to the dead
  // state; any other takes what its failure state reports. Failure states are shallower,
  // so theirs are done.
  void add_state(std::uint32_t slot, std::uint32_t parent, std::uint32_t check, const Child& child) {
    Slot& s = slots_[slot];
    s.check = check;
    s.base = child.end > child.begin ? kPending : 0;
    if (child.own != Automaton::kNoMatch) {
      s.fail = Automaton::kDead;
      s.match = child.own;
    } else if (parent == Automaton::kRoot) {
      s.fail = Automaton::kRoot;
      s.match = Automaton::kNoMatch;
    } else {
      std::uint32_t target = Automaton::kDead;
      for (std::uint32_t f = fail_of(parent); f != Automaton::kDead; f = fail_of(f)) {
        target = child_of(f, child.code);
        if (target != Automaton::kDead) break;
        if (f == Automaton::kRoot) {
          target = Automaton::kRoot;
          break;
        }
      }
      s.match = target == Automaton::kDead ? Automaton::kNoMatch : slots_[target].match;
      // A leaf has nothing to step to: fail past it (to the dead state, as it does).
      s.fail = target != Automaton::kDead && slots_[target].base == 0 ? Automaton::kDead : target;
    }
    if (child.end > child.begin) queue_.push_back({slot, child.begin, child.end, child.offset});
  }

  void finish() {
    const std::uint32_t high = free_.high();
    out_.slot_count_ = std::size_t{high} + codes_ + 1;
    out_.slots_.trim(out_.slot_count_);
    auto& sparse = out_.sparse_;
    // base + code of a state with a side table lands on the free slots past the last state.
    for (const auto& entry : sparse) slots_[entry.slot].base = high;
    std::sort(sparse.begin(), sparse.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
    sparse.shrink_to_fit();
    out_.sparse_children_.shrink_to_fit();
    std::array<bool, 256> start_bytes{};
    for (const std::uint32_t id : order_) start_bytes[static_cast<std::uint8_t>(patterns_[id][0])] = true;
    // A unit in no pattern costs no table lookup, and a unit that begins none one lookup in
    // the root's children, which stay cached: only skipping 16 bytes at a time pays.
    out_.prefilter_ = Prefilter(start_bytes, Prefilter::Use::kFewOnly);
    if (out_.prefilter_.active()) slots_[Automaton::kRoot].match = Automaton::kSpecial;
  }

  static constexpr std::uint32_t kPending = 0xFFFFFFFF;  // base of a state whose children come later

  std::span<const std::string_view> patterns_;
  Automaton& out_;
  const Limits& limits_;
  const std::uint32_t codes_;
  std::uint64_t max_slots_ = 0;
  Slot* slots_ = nullptr;
  FreeSlots free_;
  std::vector<std::uint32_t> order_;
  std::deque<Item> queue_;
  std::vector<Child> children_;
  std::vector<std::uint32_t> child_codes_;
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> unit_codes_, counts_, ids_;
};

template <class Units>
Result<std::unique_ptr<DoubleArray<Units>>> DoubleArray<Units>::make(std::span<const std::string_view> patterns,
                                                                     std::vector<std::uint32_t> lengths, Units units,
                                                                     const Limits& limits,
                                                                     const DoubleArrayLayout& layout) {
  std::unique_ptr<DoubleArray> automaton(new DoubleArray());
  automaton->units_ = std::move(units);
  automaton->lengths_ = std::move(lengths);
  DoubleArrayBuilder<Units> builder(patterns, *automaton, limits, layout);
  if (auto built = builder.run(); !built) return fail(std::move(built.error()));
  return automaton;
}

template class DoubleArray<ByteUnits>;
template class DoubleArray<Utf8Units>;

Result<std::unique_ptr<Automaton>> build_double_array(std::span<const std::string_view> patterns,
                                                      const Limits& limits, const DoubleArrayLayout& layout) {
  std::vector<std::uint32_t> lengths;
  lengths.reserve(patterns.size());
  bool utf8 = true;
  for (std::size_t id = 0; id < patterns.size(); ++id) {
    if (auto e = check_pattern_id(id, limits)) return fail(std::move(*e));
    if (auto e = check_pattern_length(id, patterns[id].size(), limits)) return fail(std::move(*e));
    lengths.push_back(static_cast<std::uint32_t>(patterns[id].size()));
    utf8 = utf8 && is_well_formed_utf8(patterns[id]);
  }
  const auto as_automaton = [](auto built) -> Result<std::unique_ptr<Automaton>> {
    if (!built) return fail(std::move(built.error()));
    return std::unique_ptr<Automaton>(std::move(*built));
  };
  if (utf8) {
    return as_automaton(DoubleArray<Utf8Units>::make(patterns, std::move(lengths), Utf8Units::build(patterns), limits,
                                                     layout));
  }
  return as_automaton(DoubleArray<ByteUnits>::make(patterns, std::move(lengths), ByteUnits::build(patterns), limits,
                                                   layout));
}

}  // namespace tovra::matcher
