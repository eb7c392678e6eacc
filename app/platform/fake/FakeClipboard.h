#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "app/platform/Clipboard.h"
#include "app/platform/ServerTime.h"

namespace glimmet {

// A clipboard whose content, answers and failures a test sets; it counts what was read. Its
// readings answer from the content as it is when they ask.
class FakeClipboard final : public Clipboard {
  public:
    std::int64_t changeCount() override {
        if (onChangeCount) {
            onChangeCount();
        }
        return count;
    }

    std::int64_t changeCountAt(std::uint32_t serverTime) override {
        const std::int64_t now = changeCount();
        if (serverTime == 0) {
            return now;
        }
        return now - std::count_if(changeTimes.begin(), changeTimes.end(),
                                   [&](std::uint32_t at) { return ServerTime::isAtOrAfter(at, serverTime); });
    }

    std::unique_ptr<ClipboardReading> beginReading(ClipboardReadLimits limits) override {
        ++readingsBegun;
        if (onBeginReading) {
            onBeginReading();
        }
        givenLimits = limits;
        return std::make_unique<Reading>(*this);
    }

    bool write(const std::vector<ClipboardItem>& newItems) override {
        ++writes;
        if (writesRefused) {
            return false;  // the previous content stays, as when another owner keeps it
        }
        if (writeFails) {
            items.clear();
            ++count;
            return false;
        }
        items = newItems;
        ++count;
        return true;
    }

    std::optional<std::int64_t> fetchCount() override { return fetches; }

    bool handOverToClipboardManager(std::chrono::milliseconds limit) override {
        handOvers.push_back(limit);
        if (onHandOver) {
            onHandOver();
        }
        return managerTakes;
    }

    bool observeChanges(std::function<void()> newObserver) override {
        observer = std::move(newObserver);
        return tellsChanges;
    }

    // Another program puts content there, at the display server's time `serverTime` where one is
    // given; an observer hears of it unless `tellsChanges` is off.
    void replaceByOther(std::vector<ClipboardItem> newItems, std::uint32_t serverTime = 0) {
        items = std::move(newItems);
        ++count;
        if (serverTime != 0) {
            changeTimes.push_back(serverTime);
        }
        if (observer && tellsChanges) {
            observer();
        }
    }

    std::vector<ClipboardItem> items;
    std::int64_t count = 1;
    // The display server's times of the changes `replaceByOther` was given one for.
    std::vector<std::uint32_t> changeTimes;
    // Whether changes are told to an observer (as XFixes does), or only seen by asking the count.
    bool tellsChanges = true;
    std::function<void()> observer;
    int readingsBegun = 0;
    std::optional<ClipboardReadLimits> givenLimits;
    // A read runs into this limit at its first data request.
    std::optional<ClipboardReadLimit> readRunsInto;
    bool typesFail = false;
    // The owner never answers: a read runs into its time limit.
    bool silent = false;
    bool writeFails = false;
    bool writesRefused = false;
    // Each hand-over at quit, by its time limit, and whether a manager takes the content.
    std::vector<std::chrono::milliseconds> handOvers;
    bool managerTakes = true;
    std::function<void()> onHandOver;
    // Types listed but without data, and types whose owner does not answer.
    std::set<std::string> absentTypes;
    std::set<std::string> failingTypes;
    std::map<std::string, int> reads;
    // Runs each time the change count is asked for (on X11, a question to the server).
    std::function<void()> onChangeCount;
    // Runs as each reading begins, e.g. to change what a test's desktop shows meanwhile.
    std::function<void()> onBeginReading;
    // Runs at each data read, e.g. to let a slow owner's time pass on a virtual clock.
    std::function<void(const std::string& type)> onRead;
    int writes = 0;
    // Set to follow a target that fetches the content (absent: cannot tell, as the port allows).
    std::optional<std::int64_t> fetches;

  private:
    class Reading final : public ClipboardReading {
      public:
        explicit Reading(FakeClipboard& owner) : owner_(owner) {}

        std::optional<std::vector<std::vector<std::string>>> itemTypes() override {
            if (owner_.silent) {
                exceeded_ = ClipboardReadLimit::time;
            }
            if (owner_.typesFail || exceeded_) {
                return std::nullopt;
            }
            std::vector<std::vector<std::string>> types;
            for (const auto& item : owner_.items) {
                std::vector<std::string> list;
                for (const auto& [type, bytes] : item) {
                    list.push_back(type);
                }
                types.push_back(std::move(list));
            }
            return types;
        }

        DataRead data(std::size_t item, const std::string& type) override {
            ++owner_.reads[type];
            if (owner_.onRead) {
                owner_.onRead(type);
            }
            if (owner_.readRunsInto) {
                exceeded_ = owner_.readRunsInto;
            }
            if (exceeded_ || owner_.failingTypes.count(type) != 0) {
                return DataRead{std::nullopt, true};
            }
            if (item >= owner_.items.size() || owner_.absentTypes.count(type) != 0) {
                return {};
            }
            for (const auto& [t, bytes] : owner_.items[item]) {
                if (t == type) {
                    return DataRead{bytes, false};
                }
            }
            return {};
        }

        std::optional<ClipboardReadLimit> exceeded() const override { return exceeded_; }

      private:
        FakeClipboard& owner_;
        std::optional<ClipboardReadLimit> exceeded_;
    };
};

}  // namespace glimmet
