/*
 * Keeps one room's members in joining order and builds the JSON frames passed between them. join
 * and join_remote greet and announce newcomers. handle reads an incoming object by its "k" and
 * then forwards it, records geo or answers ping. leave drops a member and announces it. Every
 * broadcast goes through send_to_others, which hands one shared frame to each other member whose
 * outbox still exists; remote members hold an empty outbox, so nothing is ever delivered to them.
 */
#include "room.hpp"

#include "json_scan.hpp"

#include <algorithm>

namespace vantelo::relay {
namespace {

Frame make_frame(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Writes id, role and name without braces, so hello and join can place them among other fields.
void append_member_fields(std::string& out, const MemberInfo& m) {
  out += "\"id\":";
  out += json_quote(m.id);
  out += ",\"role\":";
  out += json_quote(role_name(m.role));
  out += ",\"name\":";
  out += json_quote(m.name);
}

// These kinds pass on verbatim with the sender's id added; every other kind except geo and ping is
// ignored.
bool is_relayed_kind(std::string_view kind) { return kind == "p" || kind == "c" || kind == "txt" || kind == "clr"; }

}  // namespace

std::string with_sender_id(std::string_view text, std::string_view id) {
  // `text` is a scanned object: its last '}' closes it (only whitespace may
  // follow) and it holds at least "k", so a comma always belongs before "id".
  auto close = text.rfind('}');
  std::string out;
  out.reserve(text.size() + id.size() + 8);
  // Example: {"k":"p","x":1} from member A becomes {"k":"p","x":1,"id":"A"}.
  out += text.substr(0, close);
  out += ",\"id\":";
  out += json_quote(id);
  out += text.substr(close);
  return out;
}

std::string_view role_name(Role role) { return role == Role::point ? "point" : "view"; }

std::string hello_frame(std::string_view you,
                        const std::vector<std::pair<MemberInfo, std::optional<std::string>>>& peers) {
  std::string out = "{\"k\":\"hello\",\"you\":";
  out += json_quote(you);
  out += ",\"peers\":[";
  bool first = true;
  for (const auto& [info, geo] : peers) {
    if (!first) out += ',';
    first = false;
    out += '{';
    append_member_fields(out, info);
    if (geo) {
      out += ",\"geo\":";
      // The geo is written raw and unquoted, so it must already be JSON.
      out += *geo;
    }
    out += '}';
  }
  out += "]}";
  return out;
}

std::string join_frame(const MemberInfo& member) {
  std::string out = "{\"k\":\"join\",";
  append_member_fields(out, member);
  out += '}';
  return out;
}

std::string leave_frame(std::string_view id) { return "{\"k\":\"leave\",\"id\":" + json_quote(id) + "}"; }

void Room::join(const MemberInfo& info, std::weak_ptr<Outbox> outbox) {
  std::vector<std::pair<MemberInfo, std::optional<std::string>>> peers;
  peers.reserve(members_.size());
  // Peers are copied before the newcomer is added, so hello never lists the newcomer itself.
  for (const auto& m : members_) peers.emplace_back(m.info, m.geo);
  if (auto out = outbox.lock()) out->deliver(make_frame(hello_frame(info.id, peers)));

  // The newcomer is not in members_ yet, so only existing members get join; one that shares its id
  // is skipped.
  send_to_others(info.id, make_frame(join_frame(info)));
  members_.push_back({info, std::nullopt, std::move(outbox), false});
}

void Room::join_remote(const MemberInfo& info, std::optional<std::string> geo) {
  send_to_others(info.id, make_frame(join_frame(info)));
  members_.push_back({info, std::move(geo), {}, true});
  ++remote_;
}

HandleResult Room::handle(std::string_view from, std::string_view text) {
  Member* sender = find(from);
  if (!sender) return {Handled::ignored, 0};
  auto object = scan_json_object(text);
  if (!object) return {Handled::ignored, 0};
  const JsonMember* k = object->find("k");
  if (!k || k->type != JsonType::string) return {Handled::ignored, 0};
  auto kind = decode_json_string(k->raw);
  if (!kind) return {Handled::ignored, 0};

  if (is_relayed_kind(*kind)) {
    // The sender's fields pass on byte for byte, so a page reads them as
    // sent; the id goes last, so that it wins over any "id" the sender put in.
    return {Handled::forwarded, send_to_others(from, make_frame(with_sender_id(text, from))), remote_ > 0};
  }
  if (*kind == "geo") {
    const JsonMember* g = object->find("g");
    if (!g || g->type != JsonType::object) return {Handled::ignored, 0};
    // Only the latest geo is kept; later hello frames and local_members hand it on.
    sender->geo = std::string(g->raw);
    std::string out = "{\"k\":\"geo\",\"id\":" + json_quote(from) + ",\"g\":";
    out += g->raw;
    out += '}';
    return {Handled::geo, send_to_others(from, make_frame(std::move(out))), remote_ > 0};
  }
  if (*kind == "ping") {
    const JsonMember* t = object->find("t");
    // The t member, of any JSON type, is echoed raw; without it the pong is just {"k":"pong"}.
    std::string out = "{\"k\":\"pong\"";
    if (t) {
      out += ",\"t\":";
      out += t->raw;
    }
    out += '}';
    auto outbox = sender->outbox.lock();
    // A sender whose outbox has expired gets no pong, and the count is 0.
    if (!outbox) return {Handled::pong, 0};
    outbox->deliver(make_frame(std::move(out)));
    return {Handled::pong, 1};
  }
  return {Handled::ignored, 0};
}

void Room::leave(std::string_view id, bool announce) {
  auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.info.id == id; });
  if (it == members_.end()) return;
  std::string gone = it->info.id;  // `id` may point into the entry erased below
  if (it->remote) --remote_;
  members_.erase(it);
  // Only the first member with this id is removed, and the leave goes out after the erase, so it
  // never reaches that member.
  if (announce) send_to_others(gone, make_frame(leave_frame(gone)));
}

bool Room::contains(std::string_view id) const {
  return std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.info.id == id; });
}

bool Room::is_remote(std::string_view id) const {
  return std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.remote && m.info.id == id; });
}

std::vector<std::pair<MemberInfo, std::optional<std::string>>> Room::local_members() const {
  std::vector<std::pair<MemberInfo, std::optional<std::string>>> out;
  for (const auto& m : members_)
    if (!m.remote) out.emplace_back(m.info, m.geo);
  return out;
}

std::vector<std::shared_ptr<Outbox>> Room::outboxes() const {
  std::vector<std::shared_ptr<Outbox>> out;
  for (const auto& m : members_)
    if (auto o = m.outbox.lock()) out.push_back(std::move(o));
  return out;
}

Room::Member* Room::find(std::string_view id) {
  for (auto& m : members_)
    if (m.info.id == id) return &m;
  return nullptr;
}

// Returns how many outboxes took the frame. Example: three local members and one remote, sender
// local, all outboxes alive: the result is 2.
std::size_t Room::send_to_others(std::string_view from, const Frame& frame) {
  std::size_t sent = 0;
  for (const auto& m : members_) {
    if (m.info.id == from) continue;
    if (auto out = m.outbox.lock()) {
      out->deliver(frame);
      ++sent;
    }
  }
  return sent;
}

}  // namespace vantelo::relay
