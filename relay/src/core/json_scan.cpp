/*
 * Checks that a text is one JSON object and records its top-level members as views into that text.
 * The file also decodes JSON string values and quotes text for JSON. Scanner walks the text once
 * with the cursor i_, descending recursively through value, object_value and array_value. Nesting
 * is bounded by max_depth, and only the top-level object_value is given a JsonObject to fill. Keys
 * without escapes are slices of the text. Keys with escapes are decoded into decoded_keys, which
 * the member then views. decode_json_string and json_quote stand alone and are used on member
 * values and outgoing text.
 */
#include "json_scan.hpp"

#include <cstdint>

#include "hex.hpp"

namespace vantelo::relay {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF)
    len = 2;
  else if (b0 == 0xE0) {
    len = 3;
    lo = 0xA0;
  } else if (b0 == 0xED) {
    len = 3;
    hi = 0x9F;
  }  // no encoded surrogates
  else if (b0 >= 0xE1 && b0 <= 0xEF)
    len = 3;
  else if (b0 == 0xF0) {
    len = 4;
    lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3)
    len = 4;
  else if (b0 == 0xF4) {
    len = 4;
    hi = 0x8F;
  } else
    return 0;
  // The sequence must fit in the text before any continuation byte is read.
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return len;
}

// Code points come from decode_json_string and are at most 0x10FFFF. A lone surrogate takes the
// 3-byte branch. For example, 0xE9 gives C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Scanner {
 public:
  Scanner(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth) {}

  std::optional<JsonObject> top_level() {
    skip_space();
    // object_value assumes the cursor is on '{' and skips it unchecked, so the brace must be
    // confirmed here.
    if (!peek('{')) return std::nullopt;
    JsonObject object;
    object.members.reserve(8);  // a relayed frame has a handful of members: one allocation, not four
    // The top level is depth 0 and object_value refuses depth >= max_depth, so the default of 64
    // allows containers at depths 0 to 63.
    if (!object_value(0, &object)) return std::nullopt;
    skip_space();
    // Anything but whitespace after the object, such as "{}x", makes the scan fail.
    if (i_ != s_.size()) return std::nullopt;
    return object;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  bool peek(char c) const { return !at_end() && s_[i_] == c; }

  void skip_space() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++i_;
    }
  }

  bool literal(std::string_view word) {
    // substr clamps at the end of the text, so a truncated "tru" compares unequal and fails
    // without reading past the end.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // Parses any value; reports its type.
  bool value(int depth, JsonType* type) {
    if (at_end()) return false;
    switch (s_[i_]) {
      case '{': *type = JsonType::object; return object_value(depth, nullptr);
      case '[': *type = JsonType::array; return array_value(depth);
      case '"': *type = JsonType::string; return string_value();
      case 't': *type = JsonType::boolean; return literal("true");
      case 'f': *type = JsonType::boolean; return literal("false");
      case 'n': *type = JsonType::null; return literal("null");
      // Any other character goes to number_value, which fails unless a number starts there. The
      // type is only meaningful when the call succeeds.
      default: *type = JsonType::number; return number_value();
    }
  }

  // `members` is filled only for the top level.
  bool object_value(int depth, JsonObject* members) {
    if (depth >= max_depth_) return false;
    ++i_;  // '{'
    skip_space();
    if (peek('}')) {
      ++i_;
      return true;
    }
    for (;;) {
      skip_space();
      if (!peek('"')) return false;
      std::size_t key_start = i_;
      // escaped_ is reset so that, once the key is scanned, it tells whether this key had an
      // escape. The value scanned later may set it again, but that happens after it has been read
      // into key_escaped.
      escaped_ = false;
      if (!string_value()) return false;
      std::string_view key_raw = s_.substr(key_start, i_ - key_start);
      bool key_escaped = escaped_;
      skip_space();
      if (!peek(':')) return false;
      ++i_;
      skip_space();
      std::size_t value_start = i_;
      JsonType type;
      if (!value(depth + 1, &type)) return false;
      if (members) {
        auto value_raw = s_.substr(value_start, i_ - value_start);
        if (!key_escaped) {
          // Drops the quotes from the raw key, so the key views the text directly.
          members->members.push_back({key_raw.substr(1, key_raw.size() - 2), value_raw, type});
        } else {
          auto key = decode_json_string(key_raw);
          if (!key) return false;
          // A forward_list never moves its elements, so views held by earlier members stay valid,
          // and front() is the string just added. Reallocating the vector moves only the views,
          // never what they point to.
          members->decoded_keys.push_front(std::move(*key));
          members->members.push_back({members->decoded_keys.front(), value_raw, type});
        }
      }
      skip_space();
      if (peek(',')) {
        ++i_;
        continue;
      }
      if (peek('}')) {
        ++i_;
        return true;
      }
      return false;
    }
  }

  bool array_value(int depth) {
    if (depth >= max_depth_) return false;
    ++i_;  // '['
    skip_space();
    if (peek(']')) {
      ++i_;
      return true;
    }
    for (;;) {
      skip_space();
      JsonType type;
      if (!value(depth + 1, &type)) return false;
      skip_space();
      if (peek(',')) {
        ++i_;
        continue;
      }
      if (peek(']')) {
        ++i_;
        return true;
      }
      return false;
    }
  }

  bool string_value() {
    ++i_;  // opening quote
    const std::size_t n = s_.size();
    while (i_ < n) {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      // Plain printable ASCII other than a quote or backslash needs no further check.
      if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
        ++i_;
        continue;
      }  // plain ASCII, the usual case
      if (c == '"') {
        ++i_;
        return true;
      }
      // Raw control characters, line ends included, must be escaped inside a JSON string.
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped_ = true;
        if (++i_ >= s_.size()) return false;
        char e = s_[i_];
        if (e == 'u') {
          if (!read_hex(s_, i_ + 1, 4)) return false;
          i_ += 5;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          ++i_;
        } else {
          return false;
        }
        continue;
      }
      // Any other byte must start a well-formed UTF-8 sequence, which is skipped whole.
      std::size_t len = utf8_sequence_length(s_, i_);
      if (len == 0) return false;
      i_ += len;
    }
    // Reaching the end of the text without a closing quote fails.
    return false;
  }

  // At least one digit.
  bool digits() {
    std::size_t start = i_;
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    return i_ != start;
  }

  bool number_value() {
    if (peek('-')) ++i_;
    // A leading zero takes only itself, so in "01" the '1' is left over, and the enclosing object
    // or array then fails on it.
    if (peek('0')) {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (peek('.')) {
      ++i_;
      if (!digits()) return false;
    }
    if (peek('e') || peek('E')) {
      ++i_;
      if (peek('+') || peek('-')) ++i_;
      if (!digits()) return false;
    }
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int max_depth_;
  bool escaped_ = false;  // the last string scanned had an escape
};

}  // namespace

// Searches from the back, so with duplicate keys the last member wins.
const JsonMember* JsonObject::find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

std::optional<JsonObject> scan_json_object(std::string_view text, int max_depth) {
  return Scanner(text, max_depth).top_level();
}

std::optional<std::string> decode_json_string(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
  std::string_view inner = raw.substr(1, raw.size() - 2);
  // With no backslash the inner text is returned as is, and only the quotes are removed.
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);  // the usual case: nothing to resolve
  std::string out;
  out.reserve(raw.size() - 2);
  for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
    char c = raw[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // An escape needs a character before the closing quote, so a raw text ending in a backslash
    // and the quote fails.
    if (i + 2 >= raw.size()) return std::nullopt;
    char e = raw[++i];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // The closing quote is never part of an escape.
        const std::string_view body = raw.substr(0, raw.size() - 1);
        auto unit = read_hex(body, i + 1, 4);
        if (!unit) return std::nullopt;
        i += 4;
        std::uint32_t cp = *unit;
        if (*unit >= 0xD800 && *unit <= 0xDBFF && i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
          auto low = read_hex(body, i + 3, 4);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            cp = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
            // Moves the index onto the last digit of the low unit, and the loop's ++i then steps
            // past it.
            i += 6;
          }
        }
        append_utf8(out, cp);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::string json_quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (u < 0x20) {
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 0xF];
    } else
      out += c;
  }
  out += '"';
  return out;
}

}  // namespace vantelo::relay
