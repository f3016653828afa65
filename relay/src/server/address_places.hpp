#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vantelo::relay {

// Caps the connections one client address holds open at once (--ip-connections),
// so that one host cannot take the relay's places from everyone else. Addresses
// are counted as the new-connection limit counts them: IPv6 per /64.
class AddressPlaces {
 public:
  explicit AddressPlaces(std::size_t cap) : cap_(cap) {}

  // One open connection's place, given back when it is destroyed. Must not
  // outlive the AddressPlaces it came from.
  class Place {
   public:
    Place(AddressPlaces& owner, std::string key) : owner_(&owner), key_(std::move(key)) {}
    Place(Place&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}
    Place& operator=(Place&&) = delete;
    ~Place() {
      if (owner_) owner_->give_back(key_);
    }

   private:
    AddressPlaces* owner_;
    std::string key_;
  };

  // A place for `address`, or none when it already holds the cap.
  std::optional<Place> take(const boost::asio::ip::address& address);

 private:
  void give_back(const std::string& key);

  std::size_t cap_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> open_;  // only addresses with a place
};

}  // namespace vantelo::relay
