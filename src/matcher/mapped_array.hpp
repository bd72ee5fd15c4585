// A zero-filled array for the large tables of an automaton, built in place: the build
// reserves an upper bound of address space, writes what it needs (only pages written take
// memory), then trims the rest, so the table is never copied and never reallocated.
// From 2 MiB on it is advised for transparent huge pages: a search touches such tables at
// random, and with 4 KiB pages nearly every step would also miss the TLB.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace tovra::matcher {

class MappedBytes {
 public:
  MappedBytes() = default;
  // capacity zero bytes; bad_alloc when no address space or memory is left.
  explicit MappedBytes(std::size_t capacity);
  MappedBytes(MappedBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), mapped_(std::exchange(other.mapped_, 0)),
        from_heap_(std::exchange(other.from_heap_, false)) {}
  MappedBytes& operator=(MappedBytes&& other) noexcept {
    MappedBytes old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    from_heap_ = std::exchange(other.from_heap_, false);
    return *this;
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();

  [[nodiscard]] void* data() const noexcept { return data_; }
  // Gives back the address space past the first size bytes.
  void trim(std::size_t size) noexcept;
  // Bytes held: the mapping, rounded to its pages.
  [[nodiscard]] std::size_t footprint() const noexcept { return mapped_; }

 private:
  void* data_ = nullptr;
  std::size_t mapped_ = 0;
  bool from_heap_ = false;
};

template <class T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MappedArray() = default;
  explicit MappedArray(std::size_t capacity) : bytes_(capacity * sizeof(T)) {}

  [[nodiscard]] T* data() noexcept { return static_cast<T*>(bytes_.data()); }
  [[nodiscard]] const T* data() const noexcept { return static_cast<const T*>(bytes_.data()); }
  [[nodiscard]] T& operator[](std::size_t i) noexcept { return data()[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  void trim(std::size_t size) noexcept { bytes_.trim(size * sizeof(T)); }
  [[nodiscard]] std::size_t footprint() const noexcept { return bytes_.footprint(); }

 private:
  MappedBytes bytes_;
};

}  // namespace tovra::matcher
