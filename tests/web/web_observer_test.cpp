// What the server's thread hands the web console: the last status line is kept when the server
// tells only a change of its directories.
#include <gtest/gtest.h>

#include "event_queue.hpp"
#include "web_observer.hpp"

namespace quorvel::web {
namespace {

TEST(WebObserver, AStatusWithoutALineKeepsTheLastLineWithTheNewDirectories) {
    NetworkStatus first;
    first.text = "service: rotation";
    first.mode = "rotation";
    first.system_directory = "/old/a/";
    NetworkStatus browsed;
    browsed.mode = "rotation";
    browsed.system_directory = "/new/a/";
    NetworkStatus fallen;
    fallen.text = "service: polling";
    fallen.mode = "polling";
    fallen.polling_for_good = true;
    fallen.system_directory = "/new/a/";

    EventQueue queue(16);
    WebObserver observer(queue);
    observer.on_status(first);
    observer.on_status(browsed);
    observer.on_status(fallen);
    const auto events = queue.take(Clock::now());
    ASSERT_EQ(events.size(), 3u);
    const auto& kept = std::get<NetworkStatus>(events[1]);
    EXPECT_EQ(kept.text, "service: rotation");
    EXPECT_EQ(kept.system_directory, "/new/a/");
    const auto& last = std::get<NetworkStatus>(events[2]);
    EXPECT_EQ(last.text, "service: polling");
    EXPECT_TRUE(last.polling_for_good);
}

}  // namespace
}  // namespace quorvel::web
