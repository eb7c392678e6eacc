#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/executors/TextPolishExecutor.h"
#include "app/models/ControlSurface.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// The AI page's live polish playground: a sample paragraph, a style, and a streamed polish with
// the settings the page shows, timed from the click to the first text and to the end. Leaving the
// page cancels a run, request included: what it still delivers changes nothing. Main thread.
class PolishPlaygroundModel final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::string_view chineseSample =
        "我们最近把新版本的核心功能基本开发完了，不过在性能和体验上感觉还有一些小问题需要再优化一下，"
        "麻烦大家这周帮忙一起测试看看有没有什么明显 bug，然后把意见汇总给我，方便我们下周顺利上线。";
    static constexpr std::string_view englishSample =
        "We pretty much finished building the main features for the new release, though I feel there are "
        "still a few small rough edges in speed and usability that we should clean up. Could everyone "
        "please help test it this week and send over any bugs or thoughts so we can ship smoothly next "
        "week?";

    // What the page lends the playground.
    struct Hooks {
        // Stores every draft of the page (and a typed key); false stops the run.
        std::function<bool()> commitDrafts;
        // The model the page's drafts would use.
        std::function<std::string()> effectiveModelName;
        // Puts plain text on the clipboard.
        std::function<void(const std::string&)> copyText;
    };

    PolishPlaygroundModel(ControlSurface& surface, Hooks hooks);
    ~PolishPlaygroundModel() override;

    bool isChinese() const;
    std::string text(std::string_view chinese, std::string_view english) const;
    std::string effectiveModelName() const;

    const std::string& testInput() const { return input_; }
    void editInput(std::string text);
    // The English sample after the Chinese one; the Chinese one after anything else.
    void swapSample();
    PolishStyle testStyle() const { return style_; }
    void setTestStyle(PolishStyle style);

    bool isTesting() const { return isTesting_; }
    bool canRun() const;
    void run();
    void copyResult();

    const std::optional<TextPolishExecutor::PolishOutput>& output() const { return output_; }
    const std::string& streamingText() const { return streamingText_; }
    const std::string& streamingModelName() const { return streamingModelName_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    std::optional<std::int64_t> ttftMs() const { return ttftMs_; }
    std::optional<std::int64_t> elapsedMs() const { return elapsedMs_; }
    std::optional<std::string> timingText() const;

    // The result area: the panel, else the failure box, else nothing.
    bool showsResultPanel() const { return output_ || (isTesting_ && !streamingText_.empty()); }
    bool showsFailure() const { return !showsResultPanel() && errorMessage_.has_value(); }
    bool isStreaming() const { return isTesting_ && !output_; }
    std::string resultStyleName() const;
    const std::string& resultModelName() const;

    // The page came: the style starts at the stored default. The page went: a run is abandoned.
    void appear();
    void disappear();

  signals:
    void changed();

  private:
    void abandonRun();
    void applyPartial(std::uint64_t run, Scheduler::TimePoint start, const std::string& partial,
                      const std::string& model);
    void finish(std::uint64_t run, Scheduler::TimePoint start, TextPolishExecutor::PolishResult result);
    std::string failureText(const std::exception_ptr& error) const;

    ControlSurface& surface_;
    const Hooks hooks_;
    std::string input_;
    PolishStyle style_ = PolishStyle::natural;
    bool isTesting_ = false;
    std::optional<TextPolishExecutor::PolishOutput> output_;
    std::string streamingText_;
    std::string streamingModelName_;
    std::optional<std::string> errorMessage_;
    std::optional<std::int64_t> ttftMs_;
    std::optional<std::int64_t> elapsedMs_;
    // The run whose answers still count; a new run or the page leaving moves it on.
    std::uint64_t currentRun_ = 0;
    // Cancels the request of the run in flight.
    std::optional<CancellationToken> runToken_;
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
