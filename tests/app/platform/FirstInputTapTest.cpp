#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/platform/FirstInputTap.h"
#include "app/platform/fake/FakeInputEventTap.h"

namespace glimmet {
namespace {

// The first button or key is reported once, before that event reaches the listener; every event
// still reaches it.
TEST(FirstInputTapTest, ReportsTheFirstInputOnceAndPassesEveryEventOn) {
    FakeInputEventTap system;
    FirstInputTap tap(system);
    std::vector<std::string> seen;
    tap.setOnFirstInput([&] { seen.emplace_back("first input"); });
    ASSERT_TRUE(tap.startMain([&](const InputEvent& event) {
        seen.push_back(event.kind == InputEvent::Kind::keyDown ? "key" : "button");
    }));
    EXPECT_TRUE(seen.empty()) << "nothing before an event";
    system.emit({.kind = InputEvent::Kind::leftMouseDown});
    system.emit({.kind = InputEvent::Kind::leftMouseUp});
    system.emit({.kind = InputEvent::Kind::keyDown});
    EXPECT_EQ(seen, (std::vector<std::string>{"first input", "button", "button", "key"}));

    system.mainAvailable = false;
    EXPECT_FALSE(tap.startMain([](const InputEvent&) {})) << "the system's refusal passes through";
}

}  // namespace
}  // namespace glimmet
