#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glimmet {

// Application icons by identity for a row redrawn at every change: the same identity twice in a
// row answers without a lookup; at most 64 icons are kept, least recently used out first; at most
// 64 identities without an icon are remembered, then that memory starts afresh. Main thread.
template <typename Icon>
class AppIconCache {
  public:
    static constexpr std::size_t capacity = 64;
    // Looks an icon up on the desktop; none when it has none.
    using Query = std::function<std::optional<Icon>(const std::string& identity)>;

    // Whether the desktop is still reading an identity's icon: a miss then is not remembered.
    using Pending = std::function<bool(const std::string& identity)>;
    explicit AppIconCache(Query query, Pending pending = nullptr)
        : query_(std::move(query)), pending_(std::move(pending)) {}

    std::optional<Icon> icon(const std::optional<std::string>& identity) {
        if (!identity || identity->empty()) {
            return std::nullopt;
        }
        if (lastIdentity_ == *identity) {
            return lastIcon_;
        }
        std::optional<Icon> answer;
        if (const auto found = icons_.find(*identity); found != icons_.end()) {
            touch(*identity);
            answer = found->second;
        } else if (!missing_.contains(*identity)) {
            answer = query_(*identity);
            if (answer) {
                icons_.insert_or_assign(*identity, *answer);
                touch(*identity);
                while (order_.size() > capacity) {
                    icons_.erase(order_.front());
                    order_.erase(order_.begin());
                }
            } else if (pending_ && pending_(*identity)) {
                // Asked again next time; meanwhile no icon.
                lastIdentity_.reset();
                lastIcon_.reset();
                return std::nullopt;
            } else {
                if (missing_.size() >= capacity) {
                    missing_.clear();
                }
                missing_.insert(*identity);
            }
        }
        lastIdentity_ = *identity;
        lastIcon_ = answer;
        return answer;
    }

    std::size_t cachedCount() const { return icons_.size(); }
    std::size_t missingCount() const { return missing_.size(); }
    bool isCached(const std::string& identity) const { return icons_.contains(identity); }
    bool isKnownMissing(const std::string& identity) const { return missing_.contains(identity); }

  private:
    void touch(const std::string& identity) {
        if (!order_.empty() && order_.back() == identity) {
            return;
        }
        std::erase(order_, identity);
        order_.push_back(identity);
    }

    Query query_;
    Pending pending_;
    std::map<std::string, Icon, std::less<>> icons_;
    std::vector<std::string> order_;
    std::set<std::string, std::less<>> missing_;
    std::optional<std::string> lastIdentity_;
    std::optional<Icon> lastIcon_;
};

}  // namespace glimmet
