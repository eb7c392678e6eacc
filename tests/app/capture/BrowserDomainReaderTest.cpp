/*
 * Checks how a browser's current domain is found through accessibility and how the answer is
 * cached. The text tests cover turning an address into a domain; the others build a small browser
 * tree and ask for the domain by way of the window's document, the web area around the focus, or
 * an address field in a toolbar. Answers, including the lack of one, are kept per program and
 * window title for 2500 milliseconds of virtual time. The walk for the address field has its own
 * time budget.
 */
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
        // Whether an address without a scheme is accepted. "Example.COM/path" gives a domain only
        // when this is true, while a full https address does not need it.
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
    // The rows also fix the edges: blanks around an address are trimmed, blanks inside it reject
    // it even with a scheme, and a local path or a name without a dot gives no domain.
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserDomainReader::domain(c.text, c.bare), c.domain) << c.text << " bare " << c.bare;
    }
}

class BrowserDomainReaderTest : public ::testing::Test {
  protected:
    BrowserDomainReaderTest() {
        app = accessibility.addApplication(browserPID);
        // The blanks around the title are deliberate: the cache is later asked for "Page title",
        // so the key must be the trimmed form.
        window = accessibility.add("window", browserPID,
                                   {{"role", std::string("window")}, {"title", std::string(" Page title ")}});
        accessibility.node(app).attributes["focusedWindow"] = window;
    }

    // A toolbar holding a combo box, or the same box outside the toolbar.
    AtSpiElement addressField(const std::string& value, bool inToolbar) {
        // The holder's role is the only thing that differs between the two variants, so a
        // different result can come only from the toolbar rule.
        const auto holder =
            accessibility.add("holder", browserPID, {{"role", std::string(inToolbar ? "toolbar" : "group")}});
        const auto box = accessibility.add("box", browserPID,
                                           {{"role", std::string("comboBox")},
                                            {"value", value},
                                            {"description", std::string("Address and search bar")}});
        // The holder is added after any children the window already has; the walk test relies on
        // it coming last.
        accessibility.adopt(window, {holder});
        accessibility.adopt(holder, {box});
        return box;
    }

    FakeAccessibility accessibility;
    VirtualScheduler clock;
    // No test here runs this queue, so each checked answer comes straight from the call and does
    // not wait for queued work.
    ManualSerialQueue axQueue;
    // The last argument is this program's own process number. It must differ from browserPID, or
    // the reader would refuse each question.
    BrowserDomainReader reader{accessibility, clock, axQueue, 100};
    AtSpiElement app;
    AtSpiElement window;
};

TEST_F(BrowserDomainReaderTest, WindowDocumentResolvesWithoutAWalk) {
    accessibility.node(window).attributes["document"] = std::string("https://Docs.Example.com/x");
    EXPECT_EQ(reader.currentDomainFast(std::string("com.apple.safari"), browserPID, Family::safari),
              "docs.example.com");
    // The document ends the search: reading the focused element or any children would add names to
    // this list.
    EXPECT_EQ(accessibility.attributeReads,
              (std::vector<std::string>{"focusedWindow"}));  // no focused element, no children
}

TEST_F(BrowserDomainReaderTest, FocusedElementInsideAWebAreaGivesItsHostLowerCased) {
    // The area is not attached to the window, so it can be found only by climbing from the focused
    // link to its parent. The link has no address of its own.
    const auto area = accessibility.add(
        "area", browserPID,
        {{"role", std::string("webArea")}, {"url", std::string("https://MiXeD.Example.COM/Path")}});
    const auto link = accessibility.add("link", browserPID, {{"role", std::string("link")}});
    accessibility.adopt(area, {link});
    accessibility.node(app).attributes["focusedUIElement"] = link;
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), browserPID, Family::chromium),
              "mixed.example.com");
}

TEST_F(BrowserDomainReaderTest, ToolbarAddressFieldAcceptsBareHosts) {
    // The window has no document and nothing is focused, which leaves the address field as the
    // only source. Its value has no scheme and is accepted all the same.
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
    // The query ends in something that looks like a host, but the blanks make the whole value a
    // search and not an address.
    addressField("what is example.com", true);
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
}

TEST_F(BrowserDomainReaderTest, AnswersAndNoDomainAreCachedFor2500Milliseconds) {
    // A miss is cached as no domain.
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
    const int firstCalls = accessibility.totalCalls();
    ASSERT_EQ(reader.cacheSize(), 1u);
    // The address appears only after the miss was cached. It has to stay unseen at 2499
    // milliseconds and be found at 2500, so an entry has expired once its age reaches the limit.
    addressField("example.com", true);
    clock.advance(std::chrono::milliseconds(2499));
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
    // Only the window and its title were read again, no walk.
    EXPECT_EQ(accessibility.calls("copyAttributes"), 2);
    // The second question must cost fewer calls than the first, which had to walk the tree.
    EXPECT_LT(accessibility.totalCalls() - firstCalls, firstCalls);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              "example.com");
    // A different title is a different entry.
    accessibility.node(window).attributes["title"] = std::string("Other");
    // With the children gone the new title can only miss. The entry for "Page title" still holds
    // "example.com" at this moment, so a cache that ignored the title would return that.
    accessibility.node(window).attributes["children"] = std::vector<AtSpiElement>{};
    EXPECT_EQ(reader.currentDomainFast(std::string("org.mozilla.firefox"), browserPID, Family::firefox),
              std::nullopt);
}

// No browser here answers a script: whatever the family or identifier, a miss is cached as no
// domain at once.
TEST_F(BrowserDomainReaderTest, AMissIsCachedAsNoDomainForEveryFamily) {
    const std::pair<const char*, Family> cases[] = {{"com.google.chrome", Family::chromium},
                                                    {"com.evil\"chrome", Family::chromium},
                                                    {"com.apple.safari", Family::safari},
                                                    {"company.thebrowser.browser", Family::arc},
                                                    {"com.microsoft.edgemac", Family::edge}};
    for (const auto& [bundleID, family] : cases) {
        SCOPED_TRACE(bundleID);
        EXPECT_EQ(reader.currentDomainFast(std::string(bundleID), browserPID, family), std::nullopt);
        // The outer optional says that an entry exists, the inner one that it holds no domain.
        // in_place builds exactly that; a plain nullopt would mean that nothing was cached.
        EXPECT_EQ(reader.cachedDomain(bundleID, "Page title"),
                  std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
    }
}

TEST_F(BrowserDomainReaderTest, AddressWalkStopsAfterTwoMilliseconds) {
    std::vector<AtSpiElement> groups;
    // Twelve childless elements stand in front of the toolbar, so the walk has to spend its time
    // on them first.
    for (int i = 0; i < 12; ++i) {
        groups.push_back(
            accessibility.add("g" + std::to_string(i), browserPID, {{"role", std::string("image")}}));
    }
    accessibility.adopt(window, groups);
    addressField("example.com", true);  // the 13th child: never reached within the first 12
    int stepped = 0;
    // Each accessibility call moves the clock, so the budget is used up by calls alone: 8 x 250 µs
    // = 2 ms.
    accessibility.onCall = [&] {
        ++stepped;
        clock.advance(std::chrono::microseconds(250));
    };
    // Called directly, so neither the cache nor the other sources add calls to the count.
    EXPECT_EQ(reader.findAddressDomain(app, window), std::nullopt);
    // 250 µs per call: the budget ends the walk after 8 calls, far fewer than 12 children.
    EXPECT_EQ(stepped, 8);
}

TEST_F(BrowserDomainReaderTest, NoFamilyAndThisProgramGiveNone) {
    // A program with no browser family, and below it this program's own process 100, are turned
    // away before any accessibility call. Asking its own process could make the program wait for
    // itself.
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), browserPID, std::nullopt),
              std::nullopt);
    EXPECT_EQ(accessibility.totalCalls(), 0);
    EXPECT_EQ(reader.currentDomainFast(std::string("com.google.chrome"), 100, Family::chromium),
              std::nullopt);
    EXPECT_EQ(accessibility.totalCalls(), 0);
}

}  // namespace
}  // namespace glimmet
