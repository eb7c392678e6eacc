/*
 * Runs the polish playground against a fake surface and checks what the panel shows while a polish
 * is streaming, done or failed. The fixture's hook keeps the callbacks of a run instead of
 * answering, so a test clicks Run, then calls partial and finish by hand when it wants text or an
 * end to arrive. Model and section are joined as in use: the widgets follow the model, and the
 * model asks the surface. Times come from the surface's virtual scheduler, so the timing texts are
 * exact.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "app/chat/AIChatError.h"
#include "app/pages/GrowingPlainTextEdit.h"
#include "app/pages/PolishPlaygroundSection.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetMonoTag.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class PolishPlaygroundSectionTest : public ::testing::Test {
  protected:
    PolishPlaygroundSectionTest() {
        surface.configValue.language = "en";
        // Stores the request and both callbacks without calling them, which leaves the run in
        // progress for as long as a test needs. Until Run has been clicked finish is empty, and
        // calling it would throw std::bad_function_call.
        surface.polishHook = [this](const std::string& text, PolishStyle style,
                                    TextPolishExecutor::PartialHandler onPartial,
                                    std::function<void(TextPolishExecutor::PolishResult)> done) {
            askedText = text;
            askedStyle = style;
            partial = std::move(onPartial);
            finish = std::move(done);
        };
        PolishPlaygroundModel::Hooks hooks;
        hooks.commitDrafts = [] { return true; };
        // The name shown until a result brings its own; the results below use "served" so that the
        // two can be told apart.
        hooks.effectiveModelName = [] { return std::string("qwen2.5:7b"); };
        hooks.copyText = [](const std::string& text) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        };
        model = std::make_unique<PolishPlaygroundModel>(surface, std::move(hooks));
        section = std::make_unique<PolishPlaygroundSection>(*model);
        section->resize(860, 600);
        section->show();
        model->appear();
        QApplication::processEvents();
    }
    template <typename W>
    W* find(const char* name) {
        W* widget = section->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Asks whether the widget would be visible within the section, so the answer depends on what
    // the section hides or shows and not on the state of the window.
    bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(section.get()); }

    // Members are destroyed in reverse order, so the section goes before the model it refers to,
    // and the model before the surface. Keep these three in this order.
    testing_support::FakeControlSurface surface;
    std::unique_ptr<PolishPlaygroundModel> model;
    std::unique_ptr<PolishPlaygroundSection> section;
    std::string askedText;
    PolishStyle askedStyle = PolishStyle::natural;
    TextPolishExecutor::PartialHandler partial;
    std::function<void(TextPolishExecutor::PolishResult)> finish;
};

TEST_F(PolishPlaygroundSectionTest, ARunStreamsIntoThePanelAndTheResultCanBeCopied) {
    auto* run = find<GlimmetButton>("ai.playgroundRun");
    auto* swap = find<GlimmetButton>("ai.playgroundSwap");
    auto* style = find<QComboBox>("ai.playgroundStyle");
    EXPECT_EQ(find<GlimmetMonoTag>("ai.playgroundModel")->text(), "qwen2.5:7b");
    EXPECT_EQ(find<GrowingPlainTextEdit>("ai.playgroundInput")->toPlainText().toStdString(),
              PolishPlaygroundModel::englishSample)
        << "the English interface starts with the English sample";
    EXPECT_EQ(run->text(), "Test Polish");
    EXPECT_FALSE(shown("ai.playgroundResult"));
    EXPECT_FALSE(shown("ai.playgroundFailure"));

    style->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it to stand for that choice.
    emit style->activated(2);
    EXPECT_EQ(model->testStyle(), PolishStyle::concise);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(askedStyle, PolishStyle::concise);
    EXPECT_EQ(run->text(), "Polishing…");
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(swap->isEnabled());
    EXPECT_FALSE(style->isEnabled());
    EXPECT_FALSE(shown("ai.playgroundResult"));

    // The clock moves 12 ms between the click and the first text, which gives the TTFT. Another 30
    // ms before finish makes the total 42 ms, counted from the click and not from the first text.
    surface.virtualScheduler.advance(12ms);
    partial("We <b>mostly</b>", "");
    EXPECT_TRUE(shown("ai.playgroundResult"));
    EXPECT_EQ(find<QLabel>("ai.playgroundTiming")->text(), "TTFT 12 ms · Streaming…");
    EXPECT_EQ(find<GlimmetBadge>("ai.playgroundResultModel")->text(), "qwen2.5:7b");
    EXPECT_EQ(find<GlimmetMonoTag>("ai.playgroundResultStyle")->text(), "Concise");
    EXPECT_FALSE(shown("ai.playgroundCopy"));
    auto* body = find<QLabel>("ai.playgroundResultText");
    // Markup in the model's text is shown as text.
    EXPECT_TRUE(body->text().contains("&lt;b&gt;mostly&lt;/b&gt;"));
    // The block mark trails the text while it is streaming and must be gone once the run has
    // finished.
    EXPECT_TRUE(body->text().contains("▍"));

    surface.virtualScheduler.advance(30ms);
    finish(TextPolishExecutor::PolishResult::success(
        TextPolishExecutor::PolishOutput{"We mostly finished.", PolishStyle::concise, "served"}));
    EXPECT_EQ(run->text(), "Test Polish");
    EXPECT_TRUE(run->isEnabled());
    EXPECT_EQ(find<QLabel>("ai.playgroundTiming")->text(), "TTFT 12 ms · Total 42 ms");
    // The model named in the result replaces the configured one that the badge showed during
    // streaming.
    EXPECT_EQ(find<GlimmetBadge>("ai.playgroundResultModel")->text(), "served");
    EXPECT_FALSE(body->text().contains("▍"));
    ASSERT_TRUE(shown("ai.playgroundCopy"));
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "We mostly finished.");
    EXPECT_EQ(surface.notice, "Copied polished text");
}

TEST_F(PolishPlaygroundSectionTest, ALongChineseResultWrapsInsideThePanel) {
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundRun"), Qt::LeftButton);
    std::string longLine;
    // Twelve copies of a 14-character clause give 168 characters without a single space, so the
    // label has to break between characters to wrap.
    for (int i = 0; i < 12; ++i) {
        longLine += "新版本的核心功能已基本完成，";
    }
    finish(TextPolishExecutor::PolishResult::success(
        TextPolishExecutor::PolishOutput{longLine, PolishStyle::natural, "served"}));
    QApplication::processEvents();
    // Both a section that was showing and one opened, in Chinese, with the result already there.
    surface.configValue.language = "zh-Hans";
    // This second section shares the model but is built after the run ended, so it has to draw the
    // result from the model's state, having seen none of the steps that led there.
    PolishPlaygroundSection opened(*model);
    opened.resize(860, 600);
    opened.show();
    QApplication::processEvents();
    for (const QWidget* shownSection :
         {static_cast<const QWidget*>(section.get()), static_cast<const QWidget*>(&opened)}) {
        // find() searches the fixture's own section only, so the children are looked up directly
        // on each of the two.
        auto* panel = shownSection->findChild<QWidget*>(QStringLiteral("ai.playgroundResult"));
        auto* body = shownSection->findChild<QLabel*>(QStringLiteral("ai.playgroundResultText"));
        ASSERT_TRUE(panel != nullptr && body != nullptr);
        // No line runs past the panel's edge: the text wraps to more lines instead.
        EXPECT_LE(body->geometry().right(), panel->contentsRect().right());
        // A single line cut off at the edge would pass the width check as well; a height above two
        // lines shows that the text really wrapped.
        EXPECT_GT(body->height(), 2 * body->fontMetrics().height());
    }
}

TEST_F(PolishPlaygroundSectionTest, AFailureShowsTheBoxAndBlankInputDisablesTheRun) {
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundRun"), Qt::LeftButton);
    // The run fails before any partial text has come, so the failure box appears and the result
    // panel stays hidden.
    finish(TextPolishExecutor::PolishResult::failure(
        std::make_exception_ptr(AIChatError::networkError("connection refused"))));
    EXPECT_FALSE(shown("ai.playgroundResult"));
    ASSERT_TRUE(shown("ai.playgroundFailure"));
    EXPECT_EQ(find<QLabel>("ai.playgroundFailureTitle")->text(), "Polish Failed");
    EXPECT_EQ(find<QLabel>("ai.playgroundFailureText")->text().toStdString(),
              AIChatError::networkError("connection refused").description(false))
        << "the English interface reads the English text";

    auto* input = find<GrowingPlainTextEdit>("ai.playgroundInput");
    input->setFocus();
    // The text is replaced through key events, as a user would do it. Two spaces remain, so the
    // field is not empty, yet Run must treat it as blank.
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Delete);
    QTest::keyClicks(input, "  ");
    EXPECT_FALSE(find<GlimmetButton>("ai.playgroundRun")->isEnabled());
    // From text that is neither sample, the swap goes to the Chinese one; the next swap goes to
    // the English one, and with real text back Run is enabled again.
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundSwap"), Qt::LeftButton);
    EXPECT_EQ(input->toPlainText().toStdString(), PolishPlaygroundModel::chineseSample);
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundSwap"), Qt::LeftButton);
    EXPECT_EQ(input->toPlainText().toStdString(), PolishPlaygroundModel::englishSample);
    EXPECT_TRUE(find<GlimmetButton>("ai.playgroundRun")->isEnabled());
    // The input grows with its text but within bounds: the English sample must take between 3 and
    // 6 lines at this width.
    EXPECT_GE(input->shownLines(), 3);
    EXPECT_LE(input->shownLines(), 6);
}

}  // namespace
}  // namespace glimmet
