/*
 * Checks parse_room_target, which splits a request target of the form /r/CODE?query into a
 * RoomRequest with code, role and name. On failure it returns a Refusal carrying an HTTP status
 * and a short reason. One test covers accepted targets, and the other covers each refusal and the
 * limit on name length.
 */
#include "core/room_request.hpp"

#include <gtest/gtest.h>

using namespace vantelo::relay;

TEST(RoomRequest, ReadsCodeRoleAndName) {
  struct Case {
    const char* target;
    Role role;
    const char* name;
  } cases[] = {
      {"/r/K7M2QX9PZA?role=point&name=host&hint=oc", Role::point, "host"},
      {"/r/ABCDEF?role=view&name=guest", Role::view, "guest"},
      {"/r/ABCDEF?name=J%C3%BCrgen%20%26%20co&role=view", Role::view, "J\xC3\xBCrgen & co"},
      {"/r/ABCDEF?role=view&name=a+b", Role::view, "a+b"},
      {"/r/ABCDEF?role=view", Role::view, ""},
      {"/r/ABCDEF?role=view&name=", Role::view, ""},
      {"/r/ABCDEF?other&role=point", Role::point, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_room_target(c.target);
    ASSERT_TRUE(std::holds_alternative<RoomRequest>(parsed)) << c.target << ": " << std::get<Refusal>(parsed).reason;
    const auto& request = std::get<RoomRequest>(parsed);
    EXPECT_EQ(request.role, c.role) << c.target;
    EXPECT_EQ(request.name, c.name) << c.target;
  }
  EXPECT_EQ(std::get<RoomRequest>(parse_room_target("/r/K7M2QX9PZA?role=view")).code, "K7M2QX9PZA");
}

TEST(RoomRequest, RefusesBadCodesRolesAndNamesWithAReason) {
  struct Case {
    const char* target;
    int status;
    const char* reason;
  } cases[] = {
      {"/", 404, "not found"},
      {"/x/ABCDEF?role=view", 404, "not found"},
      {"/r/abcdef?role=view", 400, "bad room code"},
      {"/r/ABCDE?role=view", 400, "bad room code"},
      {"/r/ABCDEFGHJKLMN?role=view", 400, "bad room code"},
      {"/r/ABCDE1?role=view", 400, "bad room code"},
      {"/r/ABC%44EF?role=view", 400, "bad room code"},
      {"/r/ABCDEF/x?role=view", 400, "bad room code"},
      {"/r/?role=view", 400, "bad room code"},
      {"/r/ABCDEF", 400, "bad role"},
      {"/r/ABCDEF?role=", 400, "bad role"},
      {"/r/ABCDEF?role=host", 400, "bad role"},
      {"/r/ABCDEF?role=POINT", 400, "bad role"},
      {"/r/ABCDEF?role=view%", 400, "bad role"},
      {"/r/ABCDEF?role=view&name=%zz", 400, "bad name"},
      {"/r/ABCDEF?role=view&name=%C3", 400, "bad name"},  // not UTF-8
  };
  for (const auto& c : cases) {
    auto parsed = parse_room_target(c.target);
    ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << c.target;
    EXPECT_EQ(std::get<Refusal>(parsed).status, c.status) << c.target;
    EXPECT_EQ(std::get<Refusal>(parsed).reason, c.reason) << c.target;
  }
  // One byte over max_name_bytes must be refused; only the refusal is checked, not its status or
  // reason.
  std::string long_name = "/r/ABCDEF?role=view&name=" + std::string(max_name_bytes + 1, 'x');
  EXPECT_TRUE(std::holds_alternative<Refusal>(parse_room_target(long_name)));
}
