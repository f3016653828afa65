#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::relay {

// One outgoing text frame, shared by every recipient of a broadcast.
using Frame = std::shared_ptr<const std::string>;

// Where a member's frames go. The relay's connections implement it by queueing
// the frame on their own I/O thread; tests record what arrives.
class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void deliver(const Frame& frame) = 0;
};

enum class Role { point, view };
std::string_view role_name(Role role);

struct MemberInfo {
  std::string id;
  Role role;
  std::string name;
};

// What became of one incoming frame; the server counts these.
enum class Handled { forwarded, geo, pong, ignored };

struct HandleResult {
  Handled what;
  std::size_t frames_out;
  bool crosses = false;  // forwarded or geo while members sit on other nodes
};

// The members of one room and the relaying rules between them. Pure state:
// the caller serialises access (one lock per room) and owns the connections.
class Room {
 public:
  // Sends "hello" to the newcomer and "join" to everyone else. "hello" is
  // queued before the newcomer becomes visible, so it always arrives first.
  void join(const MemberInfo& info, std::weak_ptr<Outbox> outbox);

  // A member on another relay node: listed in "hello", announced to the
  // local members with "join", and never sent anything itself.
  void join_remote(const MemberInfo& info, std::optional<std::string> geo);

  // Handles one text frame from member `from`.
  HandleResult handle(std::string_view from, std::string_view text);

  // Removes the member; tells the others with "leave" unless `announce` is
  // false (used while the whole relay shuts down).
  void leave(std::string_view id, bool announce = true);

  std::size_t size() const { return members_.size(); }
  std::size_t remote_count() const { return remote_; }
  bool contains(std::string_view id) const;
  bool is_remote(std::string_view id) const;

  // The members this node holds, with their last geo.
  std::vector<std::pair<MemberInfo, std::optional<std::string>>> local_members() const;

  // Every member's outbox, for shutting the room down.
  std::vector<std::shared_ptr<Outbox>> outboxes() const;

 private:
  struct Member {
    MemberInfo info;
    std::optional<std::string> geo;  // raw JSON of the last `g` sent
    std::weak_ptr<Outbox> outbox;
    bool remote = false;
  };

  Member* find(std::string_view id);
  std::size_t send_to_others(std::string_view from, const Frame& frame);

  std::vector<Member> members_;  // in joining order; rooms are small
  std::size_t remote_ = 0;
};

// Frame builders, exposed for tests and the fuzz target.
std::string hello_frame(std::string_view you,
                        const std::vector<std::pair<MemberInfo, std::optional<std::string>>>& peers);
std::string join_frame(const MemberInfo& member);
std::string leave_frame(std::string_view id);
// A relayed frame: the sender's object as sent, with its `id` as one more
// member at the end. `text` must be a JSON object (checked before).
std::string with_sender_id(std::string_view text, std::string_view id);

}  // namespace vantelo::relay
