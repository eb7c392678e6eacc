#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/platform/FirstInputTap.h"

namespace glimmet {
namespace {

// The system's tap: keeps the listener to call it as the system would.
class SystemTap final : public InputEventTap {
  public:
    bool startMain(Handler handler) override {
        listener = std::move(handler);
        return available;
    }
    bool startScroll(Handler) override { return available; }
    void setScrollEnabled(bool) override {}
    void stop() override { listener = nullptr; }

    bool available = true;
    Handler listener;
};

// The first button or key is reported once, before that event reaches the listener; every event
// still reaches it.
TEST(FirstInputTapTest, ReportsTheFirstInputOnceAndPassesEveryEventOn) {
    SystemTap system;
    FirstInputTap tap(system);
    std::vector<std::string> seen;
    tap.setOnFirstInput([&] { seen.emplace_back("first input"); });
    ASSERT_TRUE(tap.startMain([&](const InputEvent& event) {
        seen.push_back(event.kind == InputEvent::Kind::keyDown ? "key" : "button");
    }));
    EXPECT_TRUE(seen.empty()) << "nothing before an event";
    for (const auto kind :
         {InputEvent::Kind::leftMouseDown, InputEvent::Kind::leftMouseUp, InputEvent::Kind::keyDown}) {
        InputEvent event;
        event.kind = kind;
        system.listener(event);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first input", "button", "button", "key"}));

    system.available = false;
    EXPECT_FALSE(tap.startMain([](const InputEvent&) {})) << "the system's refusal passes through";
}

}  // namespace
}  // namespace glimmet
