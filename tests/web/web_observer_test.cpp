// What the server's thread hands the web console, as the model takes it: the last status line is
// kept when the server tells only a change of its directories.
#include <gtest/gtest.h>

#include "event_queue.hpp"
#include "network_model.hpp"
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
    NetworkModel model(Clock::now());
    model.apply(events[0]);
    model.apply(events[1]);
    EXPECT_EQ(model.status().text, "service: rotation");
    EXPECT_EQ(model.status().system_directory, "/new/a/");
    model.apply(events[2]);
    EXPECT_EQ(model.status().text, "service: polling");
    EXPECT_TRUE(model.status().polling_for_good);
}

}  // namespace
}  // namespace quorvel::web
