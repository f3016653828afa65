// A request to end becomes a byte for the event loop and ends nothing by itself.
#include "platform/quit_signals.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace vantelo::platform {
namespace {

TEST(QuitSignals, EachSignalWaitsOnThePipeInOrder) {
  auto watched = watch_quit_signals();
  ASSERT_TRUE(watched) << watched.error();
  EXPECT_EQ(watch_quit_signals().value(), watched.value()) << "installed once";
  EXPECT_EQ(take_quit_signal(watched.value()), std::nullopt);
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(take_quit_signal(watched.value()), SIGTERM);
  EXPECT_EQ(take_quit_signal(watched.value()), SIGINT);
  EXPECT_EQ(take_quit_signal(watched.value()), std::nullopt);
  EXPECT_STREQ(quit_signal_name(SIGTERM), "SIGTERM");
}

}  // namespace
}  // namespace vantelo::platform
