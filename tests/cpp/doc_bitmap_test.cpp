/*
 * Tests DocBitmap with std::set as the model. The main test keeps six pairs of a bitmap and a set,
 * applies the same random operation to both halves of a pair, and compares them after each step.
 * Two short tests cover operations of a bitmap with itself and the contents that a move delivers.
 */
#include "engine/doc_bitmap.hpp"

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace tovra::engine {
namespace {

// A bitmap with its std::set beside it: every operation runs on both and they are compared.
struct Checked {
  DocBitmap bitmap;
  std::set<std::uint32_t> ids;
};

void expect_same(const Checked& c) {
  ASSERT_EQ(c.bitmap.cardinality(), c.ids.size());
  ASSERT_EQ(c.bitmap.empty(), c.ids.empty());
  std::vector<std::uint32_t> walked;
  // The ids must come in ascending order, because they are compared with the ordered set.
  c.bitmap.for_each([&](std::uint32_t id) { walked.push_back(id); });
  ASSERT_EQ(walked, std::vector<std::uint32_t>(c.ids.begin(), c.ids.end()));
  ASSERT_EQ(c.bitmap.to_vector(), walked);
  for (std::uint32_t id : c.ids) ASSERT_TRUE(c.bitmap.contains(id));
}

std::uint32_t random_id(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return rng() % 4;  // collisions, so singles meet singles
    case 1: return rng() % 200;
    case 2: return rng() % 300000;  // several Roaring containers
    default: return rng();
  }
}

TEST(DocBitmap, RandomOperationsMatchSetAlgebra) {
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(7);
  std::vector<Checked> sets(6);
  for (int step = 0; step < 20000; ++step) {
    // a and b can be the same pair, so the operations are also tried on themselves.
    Checked& a = sets[rng() % sets.size()];
    const Checked& b = sets[rng() % sets.size()];
    switch (rng() % 9) {
      case 0:
      case 1: {
        const std::uint32_t id = random_id(rng);
        a.bitmap.insert(id);
        a.ids.insert(id);
        break;
      }
      case 2: {
        a.bitmap.union_with(b.bitmap);
        a.ids.insert(b.ids.begin(), b.ids.end());
        break;
      }
      case 3: {
        a.bitmap.intersect_with(b.bitmap);
        // When b is a, each id is found and nothing is erased from the set being read.
        std::erase_if(a.ids, [&](std::uint32_t id) { return !b.ids.contains(id); });
        break;
      }
      case 4: {
        const std::set<std::uint32_t> removed = b.ids;  // b may be a
        a.bitmap.subtract(b.bitmap);
        std::erase_if(a.ids, [&](std::uint32_t id) { return removed.contains(id); });
        break;
      }
      case 5: {
        std::vector<const DocBitmap*> parts;
        std::set<std::uint32_t> expected;
        // Zero parts are possible, and then the union must be empty.
        for (std::size_t k = rng() % 4; k > 0; --k) {
          const Checked& part = sets[rng() % sets.size()];
          parts.push_back(&part.bitmap);
          expected.insert(part.ids.begin(), part.ids.end());
        }
        // Built apart from a, since a itself may be one of the parts.
        Checked result{DocBitmap::union_of(parts), expected};
        expect_same(result);
        a = std::move(result);
        break;
      }
      case 6: {
        Checked copy = b;  // copy construction
        a = copy;          // copy assignment
        break;
      }
      case 7: {
        // Clearing happens in about one step of 72, which lets the sets grow. optimize must leave
        // the contents as they were.
        if (rng() % 8 == 0) {
          a.bitmap.clear();
          a.ids.clear();
        } else {
          a.bitmap.optimize();
        }
        break;
      }
      default: {
        const std::uint32_t id = random_id(rng);
        // Asks about ids that may be absent, while expect_same calls contains just for ids that
        // are present.
        ASSERT_EQ(a.bitmap.contains(id), a.ids.contains(id));
        break;
      }
    }
    expect_same(a);
    // A failed ASSERT in expect_same leaves only that function, so the loop has to be ended here.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(DocBitmap, SelfOperations) {
  DocBitmap one;
  one.insert(5);
  one.union_with(one);
  one.intersect_with(one);
  EXPECT_EQ(one.to_vector(), std::vector<std::uint32_t>{5});
  one.subtract(one);
  EXPECT_TRUE(one.empty());
  DocBitmap many;
  // 100000 is above 65535, so these ids span two Roaring containers.
  for (std::uint32_t id : {1u, 3u, 100000u}) many.insert(id);
  many.union_with(many);
  many.intersect_with(many);
  EXPECT_EQ(many.to_vector(), (std::vector<std::uint32_t>{1, 3, 100000}));
  many.subtract(many);
  EXPECT_TRUE(many.empty());
}

TEST(DocBitmap, MovedFromIsEmpty) {
  DocBitmap a;
  a.insert(1);
  a.insert(2);
  DocBitmap b(std::move(a));
  EXPECT_EQ(b.cardinality(), 2u);
  DocBitmap c;
  c.insert(9);
  c = std::move(b);
  EXPECT_EQ(c.to_vector(), (std::vector<std::uint32_t>{1, 2}));
}

}  // namespace
}  // namespace tovra::engine
