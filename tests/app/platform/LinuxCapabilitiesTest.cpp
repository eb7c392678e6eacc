/*
 * Checks what a desktop session's description says about the platform's capabilities. The session
 * is passed in as plain values, so the tests don't depend on the desktop they run under. Global
 * input follows the X display alone, even under Wayland, and no other capability is granted from
 * the session.
 */
#include <gtest/gtest.h>

#include "app/platform/linux/LinuxCapabilities.h"

namespace glimmet {
namespace {

using LinuxCapabilities::Session;

TEST(LinuxCapabilitiesTest, GlobalInputNeedsAnXDisplayWhateverTheSession) {
    struct Case {
        const char* name;
        Session session;
        bool wayland;
        bool globalInput;
    };
    // A Wayland display is enough to make the session Wayland, even without a session type. An
    // empty value counts as unset: "" as DISPLAY gives no global input, and "" as WAYLAND_DISPLAY
    // leaves an X11 session as it is.
    const Case cases[] = {
        {"X11 session", {"x11", std::nullopt, ":0"}, false, true},
        {"Wayland with XWayland", {"wayland", "wayland-0", ":0"}, true, true},
        {"Wayland without XWayland", {"wayland", "wayland-0", std::nullopt}, true, false},
        {"Wayland display only", {std::nullopt, "wayland-1", std::nullopt}, true, false},
        {"empty DISPLAY under Wayland", {"wayland", std::nullopt, ""}, true, false},
        {"empty WAYLAND_DISPLAY", {"x11", "", ":1"}, false, true},
        {"no display at all", {"tty", std::nullopt, std::nullopt}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinuxCapabilities::isWaylandSession(c.session), c.wayland) << c.name;
        EXPECT_EQ(LinuxCapabilities::supports(Capability::globalInput, c.session), c.globalInput) << c.name;
    }
}

TEST(LinuxCapabilitiesTest, TheSessionAloneGrantsNoSystemService) {
    const Session x11{"x11", std::nullopt, ":0"};
    for (const Capability capability : allCases<Capability>()) {
        if (capability != Capability::globalInput) {
            EXPECT_FALSE(LinuxCapabilities::supports(capability, x11)) << rawValue(capability);
        }
    }
}

TEST(LinuxCapabilitiesTest, CapabilityNamesAreDistinctAndReadBack) {
    for (const Capability capability : allCases<Capability>()) {
        // Reading back also proves the names distinct, as two capabilities sharing one name
        // couldn't both return.
        EXPECT_EQ(fromRawValue<Capability>(rawValue(capability)), capability);
    }
    EXPECT_EQ(fromRawValue<Capability>("GlobalInput"), std::nullopt);
}

}  // namespace
}  // namespace glimmet
