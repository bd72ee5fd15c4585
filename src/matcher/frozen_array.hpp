// A read-only array for the large tables of a built automaton. Above 2 MiB it lives in its
// own mapping advised for transparent huge pages: a search touches such tables at random,
// and with 4 KiB pages nearly every step would also miss the TLB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovra::matcher {

class FrozenBytes {
 public:
  FrozenBytes() = default;
  // A copy of size bytes from data; bad_alloc when no memory is left.
  FrozenBytes(const void* data, std::size_t size);
  FrozenBytes(FrozenBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        mapped_(std::exchange(other.mapped_, 0)) {}
  FrozenBytes& operator=(FrozenBytes&& other) noexcept {
    FrozenBytes old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    return *this;
  }
  FrozenBytes(const FrozenBytes&) = delete;
  FrozenBytes& operator=(const FrozenBytes&) = delete;
  ~FrozenBytes();

  [[nodiscard]] const void* data() const noexcept { return data_; }
  // Bytes held, the whole mapping when there is one.
  [[nodiscard]] std::size_t footprint() const noexcept { return mapped_ != 0 ? mapped_ : size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // 0: from the heap
};

template <class T>
class FrozenArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  FrozenArray() = default;
  explicit FrozenArray(const std::vector<T>& values)
      : bytes_(values.data(), values.size() * sizeof(T)), size_(values.size()) {}

  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  [[nodiscard]] const T* data() const noexcept { return static_cast<const T*>(bytes_.data()); }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::size_t footprint() const noexcept { return bytes_.footprint(); }

 private:
  FrozenBytes bytes_;
  std::size_t size_ = 0;
};

}  // namespace tovra::matcher
