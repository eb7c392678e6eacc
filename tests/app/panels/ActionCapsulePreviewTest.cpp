/*
 * Drives the preview panel without a real pointer or clock: mouse events go straight to a button
 * in the inner bar, and feedback runs out when the virtual scheduler is advanced by hand. The
 * panel wraps a preview object, which holds the model, and a view, which holds the bar. The tests
 * change or click the inner parts and then read the effect on the model, on the callback or on the
 * panel's own size.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "../QtApplicationEnvironment.h"
#include "app/panels/ActionCapsulePreview.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

TEST(ActionCapsulePreviewTest, ClickingASampleMarksSuccessThenReturnsToIdle) {
    VirtualScheduler scheduler;
    std::vector<std::string> clicked;
    ActionCapsulePreview preview(scheduler, ActionCapsulePreviewModel::defaultSamplePlan(true),
                                 CapsuleSkin::porcelainLight, CapsuleSize::compact,
                                 CapsuleDisplayMode::textOnly, CapsuleArrowDirection::up,
                                 [&](const ActionDescriptor& action) { clicked.push_back(action.id); });
    // The panel adds no margin of its own: its size hint is that of the capsule view inside it.
    EXPECT_EQ(preview.sizeHint(), preview.view().sizeHint());
    EXPECT_TRUE(preview.preview().model().isPresented());

    CapsuleActionButton& search = *preview.view().bar().actionButtons().at(1);
    const QPointF at(search.width() / 2.0, search.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, search.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&search, &press);
    // The release names the left button as its cause but lists no button as still held, which is
    // how Qt reports the end of a single-button click.
    QMouseEvent release(QEvent::MouseButtonRelease, at, search.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&search, &release);

    EXPECT_EQ(clicked, std::vector<std::string>{"preview.search"});
    // Read before any virtual time passes, so the click itself must have set the success mark.
    // After 800 ms of virtual time it has to be gone.
    EXPECT_EQ(preview.preview().model().state("preview.search"), CapsuleActionFeedbackState::success);
    scheduler.advance(800ms);
    EXPECT_EQ(preview.preview().model().state("preview.search"), CapsuleActionFeedbackState::idle);
}

TEST(ActionCapsulePreviewTest, PageMakesRoomForALargerCapsule) {
    VirtualScheduler scheduler;
    ActionCapsulePreview preview(scheduler, ActionCapsulePreviewModel::defaultSamplePlan(true),
                                 CapsuleSkin::deepNavy, CapsuleSize::compact, CapsuleDisplayMode::iconOnly,
                                 CapsuleArrowDirection::down);
    // A copy taken before the change, to compare with the size after both setters have run with no
    // further call on the panel.
    const QSize small = preview.minimumSize();
    preview.preview().setSize(CapsuleSize::large);
    preview.preview().setDisplayMode(CapsuleDisplayMode::iconAndText);
    EXPECT_GT(preview.minimumSize().width(), small.width());
    EXPECT_EQ(preview.sizeHint(), preview.minimumSize());
}

}  // namespace
}  // namespace glimmet
