/*
 * Builds and parses the JSON envelopes that nodes exchange through Redis for a room's joins,
 * leaves and messages. The three builders share head(), which opens an object with kind, node and
 * id; each builder then appends its own members and the closing brace, and a message adds its
 * frame after a line end. parse_envelope reverses this. It splits the text at the first line end,
 * bounds the sizes, and scans the head with scan_json_object. It then checks kind, id, role, name
 * and geo before it fills an Envelope.
 */
#include "cluster_envelope.hpp"

#include "json_scan.hpp"
#include "member_ids.hpp"
#include "room_request.hpp"

namespace vantelo::relay {
namespace {

// The object is left open, so every caller must append '}'. json_quote escapes control characters,
// so node and id never put a raw line end into the head.
std::string head(char kind, std::string_view node, std::string_view id) {
  std::string out = "{\"t\":\"";
  out += kind;
  out += "\",\"node\":";
  out += json_quote(node);
  out += ",\"id\":";
  out += json_quote(id);
  return out;
}

std::optional<std::string> string_member(const JsonObject& object, std::string_view key) {
  const JsonMember* m = object.find(key);
  if (!m || m->type != JsonType::string) return std::nullopt;
  return decode_json_string(m->raw);
}

}  // namespace

std::string join_envelope(std::string_view node, const MemberInfo& member, const std::optional<std::string>& geo) {
  std::string out = head('j', node, member.id);
  out += ",\"role\":";
  out += json_quote(role_name(member.role));
  out += ",\"name\":";
  out += json_quote(member.name);
  if (geo) {
    out += ",\"geo\":";
    // The geo is appended as it is, unquoted, so it must already be JSON object text, as
    // parse_envelope keeps it from geo->raw.
    out += *geo;
  }
  out += '}';
  return out;
}

std::string leave_envelope(std::string_view node, std::string_view id) { return head('l', node, id) + "}"; }

std::string message_envelope(std::string_view node, std::string_view id, std::string_view text) {
  std::string out = head('m', node, id);
  // json_quote escapes every '\n' in the head, so this line end is the first one in the result,
  // and it is where parse_envelope splits head from frame.
  out += "}\n";
  out += text;
  return out;
}

std::optional<Envelope> parse_envelope(std::string_view text, std::size_t max_frame, std::string_view* why) {
  auto refuse = [&](std::string_view reason) -> std::optional<Envelope> {
    if (why) *why = reason;
    return std::nullopt;
  };
  std::optional<std::string_view> body;
  // Only the first line end splits. Any later line ends belong to the frame and stay in the body.
  if (auto newline = text.find('\n'); newline != std::string_view::npos) {
    body = text.substr(newline + 1);
    text = text.substr(0, newline);
  }
  // A join's head holds a geo as a client sent it; any other head is small.
  if (text.size() > max_frame + max_envelope_head) return refuse("too big");
  if (body && body->size() > max_frame) return refuse("message too big");
  auto object = scan_json_object(text);
  if (!object) return refuse("not JSON");
  auto kind = string_member(*object, "t");
  auto node = string_member(*object, "node");
  auto id = string_member(*object, "id");
  if (!kind || !node || !id) return refuse("no kind, node or id");
  if (!is_member_id(*id)) return refuse("bad member id");
  // Starts as a leave with role point and an empty name as placeholders. A leave or message keeps
  // them, and only a join overwrites them.
  Envelope out{Envelope::Kind::leave, std::move(*node), {std::move(*id), Role::point, ""}, std::nullopt, ""};
  if (*kind == "m") {
    if (!body) return refuse("message without a frame");
    out.kind = Envelope::Kind::message;
    out.text = std::string(*body);
    return out;
  }
  // body is set whenever a line end was found, so a join or leave followed by a line end is
  // refused even when nothing comes after it.
  if (body) return refuse("frame after a join or leave");
  if (*kind == "l") return out;
  if (*kind != "j") return refuse("unknown kind");
  auto role = string_member(*object, "role");
  auto name = string_member(*object, "name");
  if (!role || (*role != "point" && *role != "view")) return refuse("bad role");
  if (!name || !is_acceptable_name(*name)) return refuse("bad name");
  const JsonMember* geo = object->find("geo");
  // A geo member of any other JSON type is refused, and an absent geo leaves out.geo empty.
  if (geo && geo->type != JsonType::object) return refuse("geo not an object");
  if (geo && geo->raw.size() > max_frame) return refuse("geo too big");
  out.kind = Envelope::Kind::join;
  out.member.role = *role == "point" ? Role::point : Role::view;
  out.member.name = std::move(*name);
  if (geo) out.geo = std::string(geo->raw);
  return out;
}

}  // namespace vantelo::relay
