// libFuzzer target for everything the relay does with bytes from the network:
// frames inside a room, request targets and (for completeness) options.
// The first input byte picks the part; the rest is the input.
#include "core/json_scan.hpp"
#include "core/options.hpp"
#include "core/room.hpp"
#include "core/room_code.hpp"
#include "core/room_request.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace vantelo::relay;

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

// Every frame the relay sends must be a JSON object a page can parse.
struct CheckingOutbox : Outbox {
  std::vector<std::string> frames;
  void deliver(const Frame& frame) override {
    require(scan_json_object(*frame).has_value(), "relay sent a frame that is not a JSON object");
    frames.push_back(*frame);
  }
};

void fuzz_room(std::string_view input) {
  Room room;
  auto a = std::make_shared<CheckingOutbox>();
  auto b = std::make_shared<CheckingOutbox>();
  room.join({"A", Role::point, "host"}, a);
  room.join({"B", Role::view, "guest"}, b);
  a->frames.clear();
  b->frames.clear();

  // Frames separated by newlines, as if sent one after another by B.
  while (!input.empty()) {
    auto frame = input.substr(0, input.find('\n'));
    input.remove_prefix(std::min(input.size(), frame.size() + 1));
    auto before = a->frames.size();
    auto result = room.handle("B", frame);
    if (result.what == Handled::forwarded) {
      require(a->frames.size() == before + 1 && a->frames.back() == with_sender_id(frame, "B"),
              "forwarded frame changed");
      auto relayed = scan_json_object(a->frames.back());
      const JsonMember* id = relayed ? relayed->find("id") : nullptr;
      require(id && decode_json_string(id->raw) == "B", "relayed frame does not name its sender last");
    }
    if (result.what == Handled::ignored) require(a->frames.size() == before, "ignored frame was sent");
  }
  // A newcomer's hello carries whatever geo B left behind.
  auto c = std::make_shared<CheckingOutbox>();
  room.join({"C", Role::view, "guest"}, c);
  require(c->frames.size() == 1 && c->frames[0].starts_with("{\"k\":\"hello\""), "hello not first");
  room.leave("B");
}

void fuzz_target(std::string_view input) {
  auto parsed = parse_room_target(input);
  if (auto* request = std::get_if<RoomRequest>(&parsed)) {
    require(is_valid_room_code(request->code), "accepted a bad code");
    require(request->name.size() <= max_name_bytes, "accepted a long name");
    require(scan_json_object(join_frame({"X", request->role, request->name})).has_value(), "name broke join");
  } else {
    auto& refusal = std::get<Refusal>(parsed);
    require(refusal.status == 400 || refusal.status == 404, "odd status");
  }
}

void fuzz_options(std::string_view input) {
  std::vector<std::string> storage;
  while (!input.empty()) {
    auto arg = input.substr(0, input.find('\0'));
    input.remove_prefix(std::min(input.size(), arg.size() + 1));
    storage.emplace_back(arg);
  }
  std::vector<std::string_view> args(storage.begin(), storage.end());
  auto parsed = parse_options(args);
  if (auto* options = std::get_if<Options>(&parsed)) require(!options->listen.empty(), "no listen address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: fuzz_room(input); break;
    case 1: fuzz_target(input); break;
    case 2: fuzz_options(input); break;
  }
  return 0;
}
