#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace vantelo::relay {

// Up to `cap` places, taken from any thread; each is given back when the
// Place holding it is destroyed.
class CountedPlaces {
 public:
  explicit CountedPlaces(std::size_t cap) : cap_(cap) {}

  class Place {
   public:
    explicit Place(std::atomic<std::size_t>& count) : count_(&count) {}
    Place(Place&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
    Place& operator=(Place&&) = delete;
    ~Place() {
      if (count_) count_->fetch_sub(1, std::memory_order_relaxed);
    }

   private:
    std::atomic<std::size_t>* count_;
  };

  std::optional<Place> take() {
    if (count_.fetch_add(1, std::memory_order_relaxed) >= cap_) {
      count_.fetch_sub(1, std::memory_order_relaxed);
      return std::nullopt;
    }
    return Place(count_);
  }

 private:
  std::size_t cap_;
  std::atomic<std::size_t> count_{0};
};

}  // namespace vantelo::relay
