/*
 * Tests the sway IPC pieces: framing a message as the "i3-ipc" magic, a 4-byte length, a 4-byte
 * type and the payload. It also tests FrameReader cutting incoming bytes back into frames, fed by
 * append and drained by next. next returns an error for a broken stream, an empty optional while a
 * frame is incomplete, or a frame. Finally, views flattens a window tree into a list, from which
 * stack_of and window_at pick the window under a point.
 */
#include "platform/sway_ipc.h"

#include <gtest/gtest.h>

namespace vantelo::platform::sway {
namespace {

// Builds the 14-byte header by hand: 6 magic bytes, then length and type copied in host byte
// order.
std::string header(std::uint32_t length, std::uint32_t type) {
  std::string bytes = "i3-ipc";
  bytes.append(reinterpret_cast<const char*>(&length), 4);
  bytes.append(reinterpret_cast<const char*>(&type), 4);
  return bytes;
}

TEST(SwayFrames, EncodeWritesMagicLengthTypeAndPayload) {
  // ["window"] is 10 bytes and subscribe is type 2. get_tree is type 4, and with an empty payload
  // the frame is just a header.
  EXPECT_EQ(encode(MessageType::subscribe, R"(["window"])"), header(10, 2) + R"(["window"])");
  EXPECT_EQ(encode(MessageType::get_tree, ""), header(0, 4));
}

TEST(SwayFrames, ReaderCutsFramesHoweverTheBytesArrive) {
  // Three frames: a reply of type 4, an event whose type carries kEventBit with its 16-byte
  // payload, and an empty frame.
  const std::string stream = header(2, 4) + "{}" + header(16, kEventBit | 3) + R"({"change":"new"})" + header(0, 2);
  // Every split of the stream into two reads gives the same frames.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    // A fresh reader for each cut, so no bytes are left over from an earlier split; cut 0 makes
    // the first part empty.
    FrameReader reader;
    std::vector<Frame> frames;
    for (std::string_view part : {std::string_view(stream).substr(0, cut), std::string_view(stream).substr(cut)}) {
      reader.append(part);
      // Drain after each append until next yields an empty optional, meaning the rest is an
      // incomplete frame.
      for (;;) {
        auto next = reader.next();
        // An error here would mean the reader judged a valid stream broken.
        ASSERT_TRUE(next) << next.error();
        if (!next.value()) break;
        frames.push_back(*next.value());
      }
    }
    ASSERT_EQ(frames.size(), 3u) << "cut at " << cut;
    EXPECT_EQ(frames[0].payload, "{}");
    EXPECT_FALSE(frames[0].is_event());
    EXPECT_EQ(frames[1].type, kEventBit | 3);
    EXPECT_TRUE(frames[1].is_event());
    EXPECT_EQ(frames[1].payload, R"({"change":"new"})");
    EXPECT_EQ(frames[2].payload, "");
  }
}

// After bad bytes, even a valid header appended later still gives an error: the reader keeps
// failing.
TEST(SwayFrames, AStreamOutOfStepStaysBroken) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"no magic", "i3-IPC" + header(0, 4).substr(6)},
      {"too large", header(FrameReader::kMaxPayload + 1, 4)},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    reader.append(c.bytes);
    EXPECT_FALSE(reader.next()) << c.what;
    reader.append(header(0, 4));
    EXPECT_FALSE(reader.next()) << c.what;
  }
}

// A workspace with a tiled browser and terminal, a floating call window, one
// window on a workspace no output shows, and nodes of broken shape.
const char* const kTree = R"({
  "id": 1, "type": "root", "rect": {"x": 0, "y": 0, "width": 1440, "height": 900},
  "nodes": [{"id": 3, "type": "output", "nodes": [
    {"id": 4, "type": "workspace", "nodes": [
      {"id": 10, "type": "con", "pid": 500, "name": "Browser", "visible": true,
       "rect": {"x": 0, "y": 0, "width": 720, "height": 900}, "nodes": []},
      {"id": 11, "type": "con", "pid": 501, "name": "Terminal", "visible": true,
       "rect": {"x": 720, "y": 0, "width": 720, "height": 900}, "nodes": []},
      {"id": 12, "type": "con", "pid": "bad", "name": "No process"}
    ], "floating_nodes": [
      {"id": 20, "type": "floating_con", "pid": 502, "name": "Call", "visible": true,
       "rect": {"x": 600, "y": 200, "width": 400, "height": 300}}
    ]},
    {"id": 5, "type": "workspace", "nodes": [
      {"id": 30, "type": "con", "pid": 503, "name": "Elsewhere", "visible": false,
       "rect": {"x": 0, "y": 0, "width": 1440, "height": 900}}
    ]}
  ]}]
})";

// Tiled windows of every workspace come first (10, 11, then 30), floating ones last. Node 12,
// whose pid is a string, is dropped.
TEST(SwayTree, WindowsRunFromTiledToFloatingWithTheirPlaceAndVisibility) {
  const auto all = views(Json::parse(kTree));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].id, 10u);
  EXPECT_EQ(all[0].name, "Browser");
  EXPECT_EQ(all[0].rect, (Box{0, 0, 720, 900}));
  EXPECT_EQ(all[1].id, 11u);
  EXPECT_EQ(all[2].id, 30u);
  EXPECT_FALSE(all[2].visible);
  EXPECT_EQ(all[3].id, 20u);
  EXPECT_EQ(all[3].pid, 502);

  // The floating call window is above the terminal; a window of our own
  // process and one not shown are never chosen.
  EXPECT_EQ(window_at(stack_of(all, 1), {700, 300}), 20u);
  // The point (700, 300) lies in both the call window and the browser. Passing 502 as our own pid
  // makes the call window ours and skipped, so the browser below wins.
  EXPECT_EQ(window_at(stack_of(all, 502), {700, 300}), 10u);
  // Only the terminal, spanning x 720 to 1440, holds (1200, 800).
  EXPECT_EQ(window_at(stack_of(all, 1), {1200, 800}), 11u);
  // Window 30 is not visible, so it is not chosen even though its rect covers the point.
  EXPECT_EQ(window_at(stack_of({all[2]}, 1), {10, 10}), std::nullopt);
}

// Input of the wrong shape yields an empty list, not an error.
TEST(SwayTree, NonsenseGivesNoWindows) {
  EXPECT_TRUE(views(Json::parse("null")).empty());
  EXPECT_TRUE(views(Json::parse(R"({"nodes": 3})")).empty());
  // Nesting far deeper than any real tree is not followed down.
  Json deep = Json::object();
  // Builds 200 levels bottom-up, each wrapping the previous one in "nodes".
  for (int i = 0; i < 200; ++i) deep = Json{{"nodes", Json::array({deep})}};
  EXPECT_TRUE(views(deep).empty());
}

}  // namespace
}  // namespace vantelo::platform::sway
