/*
 * Checks the capsule from its pure calculations up to the live widget. Static functions for stack
 * geometry, button content, swatch colours and help texts are called directly with small tables of
 * cases. The fixture joins a model, an interaction and a view: tests change the model, ask the
 * view for its fitting size so that it catches up, then read the bar, buttons, tooltip or
 * geometry. Enter, leave and mouse events are sent to the widgets by hand, and actions that run
 * are collected by the interaction's callback.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "../CommonFonts.h"
#include "../QtApplicationEnvironment.h"
#include "../models/CapsuleTestPlans.h"
#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/ActionCapsuleView.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/actions/ActionTitles.h"

namespace glimmet {
namespace {

using State = CapsuleActionFeedbackState;
using testing_support::capsuleAction;

// The callback stores what has actually been run, so a click that merely arms an action leaves no
// entry in the list.
class ActionCapsuleViewTest : public ::testing::Test {
  protected:
    ActionCapsuleViewTest() {
        interaction.setOnAction([this](const ActionDescriptor& action, ActionModifierState modifiers) {
            taps.push_back({action.id, modifiers});
        });
    }

    // The fitting size is thrown away: it is asked for so that the bar has the new plan's buttons
    // before a test looks one up or hovers it.
    void show(const ActionBarPlan& plan) {
        model.setPlan(plan);
        view.fittingSize();
    }

    // What the bar shows, left to right: "<" back, ">" more, "|" a divider, else the action's id.
    std::vector<std::string> row() {
        view.fittingSize();
        // Buttons, the more or back button and dividers come from three separate accessors, so
        // each entry carries its x position to put them back into one visual order.
        std::vector<std::pair<double, std::string>> items;
        for (const auto& button : view.bar().actionButtons()) {
            items.emplace_back(button->geometry().x(), button->inputs().action.id);
        }
        if (const CapsuleOverflowButton* overflow = view.bar().overflowButton()) {
            items.emplace_back(overflow->geometry().x(), overflow->inputs().isBack ? "<" : ">");
        }
        for (const QRectF& divider : view.bar().dividers()) {
            items.emplace_back(divider.x(), "|");
        }
        // Pairs sort by x first and by label when two share an x, so the result does not depend on
        // the order in which the items were gathered.
        std::sort(items.begin(), items.end());
        std::vector<std::string> ids;
        for (const auto& item : items) {
            ids.push_back(item.second);
        }
        return ids;
    }

    // No pointer moves: the event reaches the widget at once and no other widget hears of it. A
    // test therefore chooses the order of enter and leave itself, and can leave two widgets
    // entered at the same time.
    static void hover(QWidget& widget, bool entering) {
        if (entering) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QCoreApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&widget, &leave);
        }
    }

    // Press and release carry the same modifiers and hit the centre of the widget, so the pair
    // counts as one click inside it.
    static void click(QWidget& widget, Qt::KeyboardModifiers modifiers) {
        const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(&widget, &release);
    }

    // Looks the button up afresh on each call, since a new plan can change what sits at an index.
    // An index past the end throws instead of reading outside the list.
    CapsuleActionButton& button(std::size_t index) { return *view.bar().actionButtons().at(index); }

    // The defaulted equality lets whole lists of taps be compared, so a missing, extra or
    // reordered tap fails the test as well as a wrong modifier.
    struct Tap {
        std::string id;
        ActionModifierState modifiers;
        bool operator==(const Tap&) const = default;
    };

    // The order of these members matters: the model takes the scheduler, the interaction takes
    // both, and the view takes the model and the interaction. Members are built from top to
    // bottom, so moving one above what it uses would hand it an object not yet built.
    VirtualScheduler scheduler;
    // Starts with an empty plan, which the test of the empty capsule relies on; the other tests
    // give it actions through show().
    ActionCapsuleViewModel model{scheduler,
                                 {},
                                 CapsuleSkin::deepNavy,
                                 CapsuleSize::standard,
                                 CapsuleDisplayMode::iconAndText,
                                 CapsuleArrowDirection::down,
                                 0,
                                 {},
                                 false,
                                 std::nullopt,
                                 true};
    CapsuleInteraction interaction{model, scheduler};
    ActionCapsuleView view{model, interaction};
    std::vector<Tap> taps;
};

TEST_F(ActionCapsuleViewTest, OneActionIsAtLeastTheMinimumWidthWithShadowMarginsAndFiftyPointsTaller) {
    ActionBarPlan single;
    single.primaryActions = {capsuleAction("copy")};
    show(single);
    const QSizeF size = view.fittingSize();
    const QSize bar = view.bar().sizeHint();
    // Makes sure that the minimum is what decides the width below: were the bar already 194 wide,
    // the next check would prove nothing. The whole is then 194 + 36 = 230 wide.
    EXPECT_LT(bar.width(), 194);
    EXPECT_EQ(size.width(), 194 + 2 * 18);
    EXPECT_EQ(size.height(), bar.height() + 50);
    EXPECT_EQ(row(), std::vector<std::string>{"copy"});  // no divider, no more button

    // The sample plan's bar is wider than 194, so here the bar itself sets the width and just the
    // two margins of 18 are added.
    show(ActionCapsulePreviewModel::defaultSamplePlan(true));
    EXPECT_GT(view.bar().sizeHint().width(), 194);
    EXPECT_EQ(view.fittingSize().width(), view.bar().sizeHint().width() + 36);
}

TEST_F(ActionCapsuleViewTest, EmptyHiddenCapsuleIsOnePointSquare) {
    model.setPresented(false);
    // Hidden and without actions, the view shrinks to one point each way instead of keeping its
    // margins and the minimum width.
    EXPECT_EQ(view.fittingSize(), QSizeF(1, 1));
    model.setPresented(true);  // presented but empty still draws the (empty) bar
    EXPECT_GT(view.fittingSize().width(), 1);
}

TEST_F(ActionCapsuleViewTest, DividersSitBetweenActionsAndBeforeTheMoreButton) {
    show(testing_support::capsuleTestPlan());
    // Dividers stand between neighbours and not at the ends: three actions and the more button
    // make four items and three dividers.
    EXPECT_EQ(row(), (std::vector<std::string>{"copy", "|", "search", "|", "terminal", "|", ">"}));

    // The second page swaps the main actions for the overflow ones. The same overflow button now
    // reports itself as back and moves to the left end.
    model.setShowingOverflow(true);
    EXPECT_EQ(row(), (std::vector<std::string>{"<", "|", "dictionary", "|", "custom:wipe"}));

    ActionBarPlan overflowOnly;
    overflowOnly.overflowActions = {capsuleAction("dictionary")};
    // Returns to the first page before the new plan is shown. With no main action in front of it,
    // the more button stands alone and gets no divider.
    model.setShowingOverflow(false);
    show(overflowOnly);
    EXPECT_EQ(row(), std::vector<std::string>{">"});
}

TEST_F(ActionCapsuleViewTest, ArrowSideDecidesWhereBarAndTooltipGo) {
    show(testing_support::capsuleTestPlan());
    const double barHeight = view.bar().sizeHint().height();
    // With the arrow up, a bar 36 high would run from 12 to 48 and the tooltip's centre would lie
    // at 66, 18 below the bar. The arrow ends at 13, one point inside the bar's top edge, so no
    // gap shows between them.
    model.updateArrow(CapsuleArrowDirection::up, 0);
    view.fittingSize();
    EXPECT_EQ(view.stackGeometry().bar.top(), 12);
    EXPECT_EQ(view.stackGeometry().tooltip.center().y(), 30 + barHeight);
    EXPECT_EQ(view.stackGeometry().arrow.bottom(), 13);  // overlaps the bar by a point

    // The mirror image: the tooltip's centre at 20 is again 18 from the bar, which now starts at
    // 38. The 38 above and 12 below the bar make up the same 50 points of extra height.
    model.updateArrow(CapsuleArrowDirection::down, 0);
    view.fittingSize();
    EXPECT_EQ(view.stackGeometry().tooltip.center().y(), 20);
    EXPECT_EQ(view.stackGeometry().bar.top(), 38);
    EXPECT_EQ(view.stackGeometry().arrow.top(), 38 + barHeight - 1);
    // The slot takes the largest of a fixed 214, the bar's width and the widest plate of the plan.
    // It is worked out from all the plan's actions and not from the hovered one, so moving between
    // buttons does not change its width.
    EXPECT_EQ(view.stackGeometry().tooltip.width(),
              std::max({214.0, view.stackGeometry().bar.width(),
                        std::ceil(CapsuleTooltipView::widestPlate(model.plan(), model.displayMode()))}));
}

TEST(CapsuleStackGeometryTest, ArrowStaysTwentyFourPointsInsideTheBar) {
    struct Case {
        double barWidth;
        double offset;
        double arrowCentreFromBarCentre;
    };
    // The limit is half the bar less 24: for a width of 200 that is 76, so an offset of 30 passes
    // and 500 is held at 76. At 48 the limit is 0, and at 40 it would be -4, which has to count as
    // 0 and not push the arrow the other way.
    for (const Case c : {Case{200, 0, 0}, Case{200, 30, 30}, Case{200, 500, 76}, Case{200, -500, -76},
                         Case{48, 10, 0}, Case{40, -10, 0}}) {
        const auto g =
            CapsuleStackGeometry::compute({c.barWidth, 36}, CapsuleArrowDirection::down, c.offset, 12.5);
        EXPECT_DOUBLE_EQ(g.arrow.center().x() - g.bar.center().x(), c.arrowCentreFromBarCentre) << c.barWidth;
        EXPECT_DOUBLE_EQ(g.size.height(), 36 + 50);
        EXPECT_DOUBLE_EQ(g.arrow.width(), 12.5);
    }
}

// A bar of odd width (its titles in some fonts) or a selection's offset in fractions of a pixel
// would put the tip between pixels: its outline then reached past a window cut to the body.
TEST(CapsuleStackGeometryTest, TheArrowsTipLiesOnAWholePixelNearestWhereItPoints) {
    struct Case {
        double barWidth;
        double offset;
    };
    // These offsets all lie well within the 24-point limit, so any distance from the wanted place
    // comes from rounding alone. The smallest limit is that of the bar 150 wide, 75 - 24 = 51,
    // against an offset of 0.4.
    for (const Case c : {Case{331, 0}, Case{200, 7.5}, Case{201, -12.25}, Case{150, 0.4}}) {
        const auto g =
            CapsuleStackGeometry::compute({c.barWidth, 36}, CapsuleArrowDirection::down, c.offset, 12.5);
        const double tip = g.arrow.center().x();
        EXPECT_DOUBLE_EQ(tip, std::round(tip)) << c.barWidth << " " << c.offset;
        // Half a pixel is the furthest any position can be from its nearest whole one, so a larger
        // gap would mean rounding to the wrong pixel.
        EXPECT_LE(std::abs(tip - (g.bar.center().x() + c.offset)), 0.5) << c.barWidth << " " << c.offset;
    }
}

TEST(CapsuleActionButtonTest, IconOnlyKeepsTitlesOfSpellingAndMath) {
    const CapsuleLook::Metrics& m = CapsuleLook::metrics(CapsuleSize::standard);
    // These two kinds keep their title even in icon-only mode. Having text, they also take the
    // padding of a titled button and no minimum width, unlike the copy action below.
    for (const ActionKind kind : {ActionKind::spelling, ActionKind::math}) {
        const auto c = CapsuleActionButton::content(
            {capsuleAction("x", kind), State::idle, CapsuleDisplayMode::iconOnly, CapsuleSize::standard});
        EXPECT_EQ(c.title, "T x") << rawValue(kind);
        EXPECT_FALSE(c.compactIcon);
        EXPECT_EQ(c.horizontalPadding, m.buttonHorizontalPadding);
        EXPECT_EQ(c.minWidth, 0);
    }
    // An ordinary action loses its title here, and a minimum of 30 by 27 keeps the bare icon from
    // making too small a button.
    const auto copy = CapsuleActionButton::content(
        {capsuleAction("copy"), State::idle, CapsuleDisplayMode::iconOnly, CapsuleSize::standard});
    EXPECT_TRUE(copy.title.empty());
    EXPECT_TRUE(copy.compactIcon);
    EXPECT_EQ(copy.iconSize, m.iconOnlyIconSize);
    EXPECT_EQ(copy.horizontalPadding, m.iconOnlyHorizontalPadding);
    EXPECT_EQ(copy.minWidth, 30);
    EXPECT_EQ(copy.minHeight, 27);
    const auto askAI = CapsuleActionButton::content({capsuleAction("ai", ActionKind::askAI), State::idle,
                                                     CapsuleDisplayMode::iconOnly, CapsuleSize::compact});
    EXPECT_EQ(askAI.icon, CapsuleActionButton::Icon::aiMark);
    EXPECT_EQ(askAI.horizontalPadding, 4.5);  // 6 − 1.5
}

TEST(CapsuleActionButtonTest, ConfirmingShowsItsQuestionAndMarkInEveryMode) {
    // Runs through the icon-only and text-only modes too: the confirming state overrides both, so
    // the question is never hidden and the mark never dropped.
    for (const CapsuleDisplayMode mode : allCases<CapsuleDisplayMode>()) {
        const auto c = CapsuleActionButton::content({capsuleAction("terminal", ActionKind::terminal, true),
                                                     State::confirming, mode, CapsuleSize::large});
        EXPECT_EQ(c.title, "确认执行？") << rawValue(mode);
        EXPECT_EQ(c.icon, CapsuleActionButton::Icon::confirming) << rawValue(mode);
        EXPECT_TRUE(c.semiboldTitle);
        EXPECT_FALSE(c.compactIcon);
        EXPECT_EQ(c.iconSize, 13.5);
    }
}

TEST(CapsuleActionButtonTest, IconsFollowModeAndState) {
    struct Case {
        ActionKind kind;
        std::string systemImage;
        State state;
        CapsuleDisplayMode mode;
        CapsuleActionButton::Icon icon;
    };
    using I = CapsuleActionButton::Icon;
    const auto text = CapsuleDisplayMode::textOnly;
    const auto both = CapsuleDisplayMode::iconAndText;
    // State comes before mode: loading and failure show their icons even in text-only mode. When
    // idle, text-only drops the symbol except for a colour preview, and an action without an image
    // gets no icon beside its text. A custom action without an image still gets a symbol in
    // icon-only mode, where it would otherwise be blank.
    for (const Case& c : {Case{ActionKind::copy, "", State::idle, both, I::none},
                          Case{ActionKind::copy, "doc.on.doc", State::idle, both, I::symbol},
                          Case{ActionKind::askAI, "", State::idle, both, I::aiMark},
                          Case{ActionKind::copy, "doc.on.doc", State::idle, text, I::none},
                          Case{ActionKind::copy, "", State::loading, text, I::loading},
                          Case{ActionKind::copy, "", State::success, both, I::success},
                          Case{ActionKind::copy, "", State::failure, text, I::failure},
                          Case{ActionKind::custom, "", State::idle, CapsuleDisplayMode::iconOnly, I::symbol},
                          Case{ActionKind::colorPreview, "", State::idle, text, I::symbol}}) {
        ActionDescriptor action = capsuleAction("a", c.kind);
        // Replaces whatever image the helper gave the action, so that an empty string in a case
        // really means an action without one.
        action.systemImage = c.systemImage;
        const auto content = CapsuleActionButton::content({action, c.state, c.mode, CapsuleSize::standard});
        EXPECT_EQ(content.icon, c.icon)
            << rawValue(c.kind) << " " << rawValue(c.state) << " " << rawValue(c.mode);
    }
}

TEST(CapsuleActionButtonTest, SwatchPayloads) {
    struct Case {
        std::optional<std::string> payload;
        std::optional<int> alpha;  // of 255
        double alphaF;
    };
    // Six digits are opaque and eight end in the alpha: 80 is 128, or about 0.502. An alpha of 00
    // is raised to 0.15 so that the swatch stays visible. Outer white space and repeated hash
    // signs are dropped, while four digits are too few. "-FFFFF" has six characters and would pass
    // a number parser that accepts a sign, so it must be refused. An alphaF of -1 marks a payload
    // that gives no colour.
    for (const Case& c :
         {Case{"#FF0000", 255, 1}, Case{"#ff000000", {}, 0.15}, Case{" #12345680 ", 128, 128 / 255.0},
          Case{"\n00ff00\t", 255, 1}, Case{"##0000FF", 255, 1}, Case{"ABCD", {}, -1}, Case{"GG0000", {}, -1},
          Case{"#FF00", {}, -1}, Case{"-FFFFF", {}, -1}, Case{std::nullopt, {}, -1}}) {
        const auto color = CapsuleActionButton::swatchColor(c.payload);
        const std::string label = c.payload.value_or("(none)");
        if (c.alphaF < 0) {
            EXPECT_FALSE(color) << label;
            continue;
        }
        ASSERT_TRUE(color) << label;
        // The tolerance is just over half of one step in 255, so an alpha kept in eight bits still
        // passes: 0.15 becomes 38 / 255, about 0.149.
        EXPECT_NEAR(color->alphaF(), c.alphaF, 0.002) << label;
    }
    // rgb() leaves the alpha out, so this compares the three colour channels alone and shows that
    // they are read from the first six digits.
    EXPECT_EQ(CapsuleActionButton::swatchColor("#12345680")->rgb(), QColor(0x12, 0x34, 0x56).rgb());

    ActionDescriptor swatch = capsuleAction("c", ActionKind::colorPreview);
    swatch.payload = "GG0000";
    // A payload that cannot be read falls back to the plain symbol, while a fully transparent one
    // still counts as a colour and gets its swatch.
    EXPECT_EQ(CapsuleActionButton::content({swatch}).icon, CapsuleActionButton::Icon::symbol);
    swatch.payload = "#ff000000";
    EXPECT_EQ(CapsuleActionButton::content({swatch}).icon, CapsuleActionButton::Icon::swatch);
}

TEST(CapsuleActionButtonTest, HelpTexts) {
    const ActionBarPlan& sample = ActionCapsulePreviewModel::defaultSamplePlan(true);
    EXPECT_EQ(CapsuleActionButton::helpText(sample.primaryActions[0]), "拷贝选中文本 (Shift 纯文本拷贝)");
    ActionDescriptor search("search", ActionKind::search, "搜索");
    EXPECT_EQ(CapsuleActionButton::helpText(search), "搜索");  // empty tooltip
    search.tooltip = "搜索";
    EXPECT_EQ(CapsuleActionButton::helpText(search), "搜索");
    ActionDescriptor english("search", ActionKind::search, "Search");
    english.tooltip = "Use Google";
    // A tooltip that does not mention the title is joined to it with a dot. An empty tooltip or
    // one equal to the title gives the title alone, and one that contains the title stands by
    // itself, so the title is not said twice.
    EXPECT_EQ(CapsuleActionButton::helpText(english), "Search · Use Google");
    english.tooltip = "SEARCH the web";  // contains the title, ignoring case
    EXPECT_EQ(CapsuleActionButton::helpText(english), "SEARCH the web");
    // The modifier follows in brackets after either form, with its symbol turned into the key's
    // name: the option sign is written as Alt.
    english.modifierHint = ActionModifierHint{"⌥", "Copy Link"};
    EXPECT_EQ(CapsuleActionButton::helpText(english), "SEARCH the web (Alt Copy Link)");
}

TEST_F(ActionCapsuleViewTest, ButtonsCarryHelpAndAccessibleNames) {
    show(ActionCapsulePreviewModel::defaultSamplePlan(true));
    EXPECT_EQ(button(0).toolTip().toStdString(), "拷贝选中文本 (Shift 纯文本拷贝)");
    // The accessible name is the bare title, while the tooltip above holds the full help text with
    // its modifier.
    EXPECT_EQ(button(0).accessibleName().toStdString(), "拷贝");
    ASSERT_NE(view.bar().overflowButton(), nullptr);
    EXPECT_FALSE(view.bar().overflowButton()->toolTip().isEmpty());
}

TEST_F(ActionCapsuleViewTest, ClickReachesTheActionWithItsModifiers) {
    show(testing_support::capsuleTestPlan());
    click(button(0), Qt::ShiftModifier);
    // Control, Alt and Meta held together arrive as command, option and control, so none of the
    // three is lost in translation.
    click(button(1), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(taps, (std::vector<Tap>{{"copy", ActionModifierState::shift},
                                      {"search",
                                       {ActionModifierState::command, ActionModifierState::option,
                                        ActionModifierState::control}}}));

    click(button(2), {});  // needs confirming: armed, not run
    EXPECT_EQ(taps.size(), 2u);
    // Arming changes the model; the view is asked for its size once more so that the button's
    // inputs show the new state.
    view.fittingSize();
    EXPECT_EQ(button(2).inputs().state, State::confirming);
}

TEST_F(ActionCapsuleViewTest, HoverShowsTheMoreTextThenTheActionsHint) {
    show(ActionCapsulePreviewModel::defaultSamplePlan(true));
    // The bar gives out this button as const, but sending an event needs a widget that can be
    // changed.
    auto* more = const_cast<CapsuleOverflowButton*>(view.bar().overflowButton());
    ASSERT_NE(more, nullptr);
    hover(*more, true);
    ASSERT_TRUE(view.tooltip().shown());
    EXPECT_EQ(view.tooltip().shown()->text, "更多动作");

    hover(button(3), true);  // straight onto an action; the more button's leave comes late
    // The late leave comes from a widget whose text is no longer showing, so it must not clear the
    // hint that now belongs to the action.
    hover(*more, false);
    ASSERT_TRUE(view.tooltip().shown());
    // The hint keeps its text, the key and the key's effect as three separate parts, where the
    // help text folds them into one string.
    EXPECT_EQ(*view.tooltip().shown(),
              (CapsuleTooltipView::Shown{"唤醒已配置 AI 并带入选中文本", "Alt", "粘贴并直接发送"}));
    hover(button(3), false);
    EXPECT_FALSE(view.tooltip().shown());

    model.setDisplayMode(CapsuleDisplayMode::iconOnly);
    view.fittingSize();
    hover(button(1), true);
    EXPECT_EQ(view.tooltip().shown()->text, "搜索");  // the title in icon-only mode
}

// Adds the font parameter through the interface class because the fixture already derives from
// Test; TestWithParam would bring in a second Test base.
class ActionCapsuleViewInEveryFontTest : public ActionCapsuleViewTest,
                                         public ::testing::WithParamInterface<testing_support::CommonFont> {};

// Seen cut: "Look up in the …", "Case transforms, JSON/Base64/URL cod…", "调用 AI 模型自…". The slot
// is as wide as the widest hint of the capsule's actions, so every hint shows whole, with its chip,
// in either language and display mode, in each common desktop font.
TEST_P(ActionCapsuleViewInEveryFontTest, EveryHintShowsWholeWithItsChip) {
    // When the helper returns false the test ends here and counts as passed, without having
    // checked any hint.
    if (!testing_support::runsInFont(GetParam())) {
        return;
    }
    for (const bool zh : {true, false}) {
        ActionBarPlan plan;
        plan.primaryActions = {ActionTitles::fixed(ActionTitles::FixedAction::copy, zh),
                               ActionTitles::fixed(ActionTitles::FixedAction::dictionary, zh),
                               ActionTitles::fixed(ActionTitles::FixedAction::textTransform, zh)};
        // Adds the sample's fourth action, whose hint has a key chip in the hover test above, so
        // that the room for a chip is measured as well.
        plan.primaryActions.push_back(ActionCapsulePreviewModel::defaultSamplePlan(zh).primaryActions.at(3));
        for (const CapsuleDisplayMode mode :
             {CapsuleDisplayMode::iconAndText, CapsuleDisplayMode::iconOnly}) {
            model.setDisplayMode(mode);
            show(plan);
            for (std::size_t i = 0; i < plan.primaryActions.size(); ++i) {
                hover(button(static_cast<int>(i)), true);
                // The plate is measured in the tooltip's own coordinates, so it is held against 0
                // and the tooltip's width. The tooltip's geometry is in those of the view and is
                // checked against the view's width.
                const auto plate = view.tooltip().plate();
                ASSERT_TRUE(plate.has_value());
                const CapsuleTooltipView::Shown shown = *view.tooltip().shown();
                SCOPED_TRACE(shown.text);
                // U+2026 is the ellipsis that shortened text ends with, so finding it last means
                // that the hint did not fit.
                EXPECT_FALSE(view.tooltip().shownText().endsWith(QChar(0x2026))) << "cut";
                EXPECT_GE(plate->left(), 0);
                EXPECT_LE(plate->right(), view.tooltip().width());
                // Inside the window.
                EXPECT_LE(view.tooltip().geometry().right(), view.width());
                EXPECT_GE(view.tooltip().geometry().left(), 0);
                // Leaves the button before the next one is entered, so that each hint is shown
                // from an empty tooltip.
                hover(button(static_cast<int>(i)), false);
            }
        }
    }
}

// Runs the test once for each font in the list, with the font helper supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(CommonFonts, ActionCapsuleViewInEveryFontTest,
                         ::testing::ValuesIn(testing_support::commonUIFonts), testing_support::fontTestName);

TEST_F(ActionCapsuleViewTest, HintOfAButtonThatGoesAwayUnderThePointerIsCleared) {
    show(testing_support::capsuleTestPlan());
    hover(button(1), true);
    ASSERT_TRUE(view.tooltip().shown());
    ActionBarPlan without = testing_support::capsuleTestPlan();
    without.primaryActions.erase(without.primaryActions.begin() + 1);
    // No leave event is sent for the removed button, so the view has to clear the hint on its own
    // when the plan changes. The button now at index 1 was not entered and has no claim to it.
    show(without);  // an enrichment drops the hovered action
    EXPECT_FALSE(view.tooltip().shown());
}

TEST_F(ActionCapsuleViewTest, HoverTouchesNeitherTheBarNorOtherButtons) {
    show(ActionCapsulePreviewModel::defaultSamplePlan(true));
    const CapsuleBarInputs before = view.bar().inputs();
    // Keeps the address and not just the content: a bar that rebuilt its buttons on hover could
    // show equal inputs and still fail this check.
    const CapsuleActionButton* first = &button(0);
    hover(button(1), true);
    // Gives the view the chance to update after the hover; without this call, a rebuild put off
    // until the next layout would go unseen.
    view.fittingSize();
    EXPECT_EQ(view.bar().inputs(), before);
    EXPECT_EQ(&button(0), first);
    EXPECT_TRUE(button(1).isHovered());
    EXPECT_FALSE(button(0).isHovered());
}

}  // namespace
}  // namespace glimmet
