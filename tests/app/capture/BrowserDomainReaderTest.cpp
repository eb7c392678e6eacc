#include <gtest/gtest.h>

#include "app/capture/BrowserDomainReader.h"
#include "app/platform/fake/FakeAccessibility.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using Family = AppCompatMatrix::BrowserFamily;
constexpr std::int32_t browserPID = 500;

TEST(BrowserDomainText, AddressesToDomains) {
    const struct {
        const char* text;
        bool bare;
        std::optional<std::string> domain;
    } cases[] = {
        {"Example.COM/path", true, "example.com"},
        {"Example.COM/path", false, std::nullopt},
        {"https://News.Example.org/a?b=c", false, "news.example.org"},
        {"  https://example.net  ", false, "example.net"},
        {"search words here", true, std::nullopt},
        {"https://example.com/a b", false, std::nullopt},
        {"/local/path.txt", true, std::nullopt},
        {"localhost", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserDomainReader::domain(c.text, c.bare), c.domain) << c.text << " bare " << c.bare;
    }
}

TEST(BrowserDomainText, ScriptsAreBuiltOnlyForSafeIdentifiers) {
    using R = BrowserDomainReader;
    EXPECT_EQ(R::appleScriptSource(std::string("com.google.chrome"), Family::chromium),
              "tell application id \"com.google.chrome\" to get URL of active tab of front window");
    EXPECT_EQ(R::appleScriptSource(std::string("com.google\"chrome"), Family::chromium), std::nullopt);
    EXPECT_EQ(R::appleScriptSource(std::string("com.google chrome"), Family::edge), std::nullopt);
    EXPECT_EQ(R::appleScriptSource(std::string(" Com.Apple.SafariTechnologyPreview "), Family::safari),
              "tell application id \"Com.Apple.SafariTechnologyPreview\" to get URL of current tab of front "
              "window");
    EXPECT_EQ(R::appleScriptSource(std::string("com.apple.safari\""), Family::safari),
              "tell application \"Safari\" to get URL of current tab of front window");
    EXPECT_EQ(R::appleScriptSource(std::nullopt, Family::arc),
              "tell application \"Arc\" to get URL of active tab of front window");
    EXPECT_EQ(R::appleScriptSource(std::string("org.mozilla.firefox"), Family::firefox), std::nullopt);
    EXPECT_EQ(R::appleScriptSource(std::string("x"), std::nullopt), std::nullopt);
    EXPECT_EQ(R::runAppleScriptForDomain("tell application \"Safari\" to get URL"), std::nullopt);
}

class BrowserDomainReaderTest : public ::testing::Test {
  protected:
    BrowserDomainReaderTest() {
        app = accessibility.addApplication(browserPID);
        window = accessibility.add(
            "window", browserPID,
            {{"AXRole", std::string("AXWindow")}, {"AXTitle", std::string(" Page title ")}});
        accessibility.node(app).attributes["AXFocusedWindow"] = window;
    }

    // A toolbar holding a combo box, or the same box outside the toolbar.
    AXElement addressField(const std::string& value, bool inToolbar) {
        const auto holder = accessibility.add("holder", browserPID,
                                              {{"AXRole", std::string(inToolbar ? "AXToolbar" : "AXGroup")}});
        const auto box = accessibility.add("box", browserPID,
                                           {{"AXRole", std::string("AXComboBox")},
                                            {"AXValue", value},
                                            {"AXDescription", std::string("Address and search bar")}});
        accessibility.adopt(window, {holder});
        accessibility.adopt(holder, {box});
        return box;
    }

    FakeAccessibility accessibility;
    VirtualScheduler clock;
    ManualSerialQueue axQueue;
    ManualSerialQueue scriptQueue;
    BrowserDomainReader reader{accessibility, clock, axQueue, scriptQueue, 100};
    AXElement app;
    AXElement window;
};

TEST_F(BrowserDomainReaderTest, WindowDocumentResolvesWithoutAWalk) {
    accessibility.node(window).attributes["AXDocument"] = std::string("https://Docs.Example.com/x");
    EXPECT_EQ(reader.currentDomainFast(std::string("com.apple.safari"), browserPID, Family::safari),
              "docs.example.com");
    EXPECT_EQ(accessibility.attributeReads,
              (std::vector<std::string>{"AXFocusedWindow"}));  // no focused element, no children
}

TEST_F(BrowserDomainReaderTest, FocusedElementInsideAWebAreaGivesItsHostLowerCased) {
    const auto area = accessibility.add(
        "area", browserPID,
        {{"AXRole", std::string("AXWebArea")}, {"AXURL", std::string("https://MiXeD.Example.COM/Path")}});
    const auto link = accessibility.add("link", browserPID, {{"AXRole", std::string("AXLink")}});
    accessibility.adopt(area, {link});
    accessibility.node(app).attributes["AXFocusedUIElement"] = link;
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), browserPID, Family::chromium),
              "mixed.example.com");
}

TEST_F(BrowserDomainReaderTest, ToolbarAddressFieldAcceptsBareHosts) {
    addressField("Example.COM/path", true);
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              "example.com");
}

TEST_F(BrowserDomainReaderTest, AddressFieldOutsideTheToolbarIsNotConsidered) {
    addressField("Example.COM/path", false);
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
}

TEST_F(BrowserDomainReaderTest, SearchQueryInTheAddressFieldGivesNone) {
    addressField("what is example.com", true);
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
}

TEST_F(BrowserDomainReaderTest, AnswersAndNoDomainAreCachedFor2500Milliseconds) {
    // Firefox has no script: the miss is cached as no domain.
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
    const int firstCalls = accessibility.totalCalls();
    ASSERT_EQ(reader.cacheSize(), 1u);
    addressField("example.com", true);
    clock.advance(std::chrono::milliseconds(2499));
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
    // Only the window and its title were read again, no walk.
    EXPECT_EQ(accessibility.calls("copyAttributes"), 2);
    EXPECT_LT(accessibility.totalCalls() - firstCalls, firstCalls);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              "example.com");
    // A different title is a different entry.
    accessibility.node(window).attributes["AXTitle"] = std::string("Other");
    accessibility.node(window).attributes["AXChildren"] = std::vector<AXElement>{};
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
}

TEST_F(BrowserDomainReaderTest, OneScriptAtATimeAndItsNoneIsCached) {
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), browserPID, Family::chromium),
              std::nullopt);
    EXPECT_TRUE(reader.isScriptInFlight());
    accessibility.node(window).attributes["AXTitle"] = std::string("Second page");
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), browserPID, Family::chromium),
              std::nullopt);
    EXPECT_EQ(scriptQueue.pendingCount(), 1u);
    scriptQueue.runAll();
    EXPECT_EQ(reader.scriptsRun(), 1);
    EXPECT_FALSE(reader.isScriptInFlight());
    // The script's none now answers for the first window title.
    accessibility.node(window).attributes["AXTitle"] = std::string("Page title");
    EXPECT_EQ(reader.cachedDomain("com.google.chrome", "Page title"),
              std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
}

TEST_F(BrowserDomainReaderTest, QuotedIdentifierGetsNoScriptAndCachesNoDomain) {
    EXPECT_EQ(reader.currentDomainFast(std::string("com.evil\"chrome"), browserPID, Family::chromium),
              std::nullopt);
    EXPECT_FALSE(reader.isScriptInFlight());
    EXPECT_EQ(scriptQueue.pendingCount(), 0u);
    EXPECT_EQ(reader.cachedDomain("com.evil\"chrome", "Page title"),
              std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
}

TEST_F(BrowserDomainReaderTest, AddressWalkStopsAfterTwoMilliseconds) {
    std::vector<AXElement> groups;
    for (int i = 0; i < 12; ++i) {
        groups.push_back(
            accessibility.add("g" + std::to_string(i), browserPID, {{"AXRole", std::string("AXImage")}}));
    }
    accessibility.adopt(window, groups);
    addressField("example.com", true);  // the 13th child: never reached within the first 12
    int stepped = 0;
    accessibility.onCall = [&] {
        ++stepped;
        clock.advance(std::chrono::microseconds(250));
    };
    EXPECT_EQ(reader.findAddressDomain(app, window), std::nullopt);
    // 250 µs per call: the budget ends the walk after 8 calls, far fewer than 12 children.
    EXPECT_EQ(stepped, 8);
}

TEST_F(BrowserDomainReaderTest, NoFamilyAndThisProgramGiveNone) {
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), browserPID, std::nullopt),
              std::nullopt);
    EXPECT_EQ(accessibility.totalCalls(), 0);
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), 100, Family::chromium),
              std::nullopt);
    EXPECT_EQ(accessibility.totalCalls(), 0);
    EXPECT_FALSE(reader.isScriptInFlight());
}

}  // namespace
}  // namespace glimmet
