#include "core/text/links/detail/MatchValue.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/support/Utf8.h"

namespace glimmet::URLMatcher {

MatchValue MatchValue::joined(std::string_view prefix, std::string_view stretch) {
    MatchValue value;
    value.prefix_ = prefix;
    value.stretch_ = stretch;
    value.form_ = Form::joined;
    return value;
}

MatchValue MatchValue::asciiLowered(std::string_view stretch) {
    MatchValue value;
    value.stretch_ = stretch;
    value.form_ = Form::lowered;
    return value;
}

MatchValue MatchValue::joinedWithInsertion(std::string_view prefix, std::string_view stretch,
                                           std::size_t insertAt, std::string_view insertion) {
    MatchValue value;
    value.prefix_ = prefix;
    value.stretch_ = stretch;
    value.insertion_ = insertion;
    value.insertAt_ = std::min(insertAt, stretch.size());
    value.form_ = Form::inserted;
    return value;
}

std::string_view MatchValue::view(std::string& buffer) const {
    switch (form_) {
        case Form::held:
            return text_;
        case Form::joined:
            if (prefix_.empty()) {
                return stretch_;
            }
            buffer.assign(prefix_);
            buffer += stretch_;
            return buffer;
        case Form::lowered:
            buffer.resize(stretch_.size());
            for (std::size_t i = 0; i < stretch_.size(); ++i) {
                buffer[i] = static_cast<char>(utf8::asciiLower(static_cast<unsigned char>(stretch_[i])));
            }
            return buffer;
        case Form::inserted:
            buffer.assign(prefix_);
            buffer += stretch_.substr(0, insertAt_);
            buffer += insertion_;
            buffer += stretch_.substr(insertAt_);
            return buffer;
    }
    return text_;
}

std::string MatchValue::take() {
    if (form_ == Form::held) {
        return std::move(text_);
    }
    return str();
}

std::string MatchValue::str() const {
    switch (form_) {
        case Form::held:
            break;
        case Form::joined: {
            std::string out;
            out.reserve(prefix_.size() + stretch_.size());
            out += prefix_;
            out += stretch_;
            return out;
        }
        case Form::lowered:
            return utf8::asciiLowercased(stretch_);
        case Form::inserted: {
            std::string out;
            out.reserve(prefix_.size() + stretch_.size() + insertion_.size());
            out += prefix_;
            out += stretch_.substr(0, insertAt_);
            out += insertion_;
            out += stretch_.substr(insertAt_);
            return out;
        }
    }
    return text_;
}

std::uint64_t MatchValue::partsHash() const {
    // The lengths and the first and last eight bytes of each part: the filter compares the parts
    // of every value whose hash matches, so the hash only has to tell most values apart cheaply,
    // and the links and names of one text seldom share their length and both ends.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = (static_cast<std::uint64_t>(form_) << 56) ^ (prefix_.size() << 40) ^
                      (static_cast<std::uint64_t>(insertAt_) << 20) ^ stretch_.size();
    const auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    };
    const auto mixEnds = [&mix](std::string_view part) {
        std::uint64_t word = 0;
        if (part.size() >= 8) {
            std::memcpy(&word, part.data(), 8);
            mix(word);
            std::memcpy(&word, part.data() + part.size() - 8, 8);
            mix(word);
        } else if (!part.empty()) {
            std::memcpy(&word, part.data(), part.size());
            mix(word);
        }
    };
    mixEnds(prefix_);
    mixEnds(stretch_);
    return h;
}

RepeatedValueFilter::RepeatedValueFilter(std::size_t valueCount) {
    // A text repeats a few links many times: the table starts small and grows with the distinct
    // values, not with the matches.
    constexpr std::size_t kFirstCapacity = 64;
    resize(std::min(kFirstCapacity, std::bit_ceil(valueCount * 2 + 2)));
}

void RepeatedValueFilter::resize(std::size_t capacity) {
    std::vector<const MatchValue*> values;
    values.reserve(count_);
    for (const MatchValue* value : slots_) {
        if (value != nullptr) {
            values.push_back(value);
        }
    }
    std::vector<std::uint32_t> groups;
    groups.reserve(count_);
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot] != nullptr) {
            groups.push_back(groups_[slot]);
        }
    }
    slots_.assign(capacity, nullptr);
    groups_.assign(capacity, 0);
    hashes_.assign(capacity, 0);
    mask_ = capacity - 1;
    count_ = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        insert(*values[i], values[i]->partsHash(), groups[i]);
    }
}

void RepeatedValueFilter::insert(const MatchValue& value, std::uint64_t hash, std::uint32_t group) {
    std::size_t slot = hash & mask_;
    while (slots_[slot] != nullptr) {
        slot = (slot + 1) & mask_;
    }
    slots_[slot] = &value;
    groups_[slot] = group;
    hashes_[slot] = hash;
    ++count_;
}

bool RepeatedValueFilter::repeated(const MatchValue& value) {
    if (!value.isView()) {
        return false;
    }
    const auto fresh = static_cast<std::uint32_t>(count_);
    return groupOf(value, fresh) != fresh;
}

std::uint32_t RepeatedValueFilter::groupOf(const MatchValue& value, std::uint32_t group) {
    const std::uint64_t hash = value.partsHash();
    for (std::size_t slot = hash & mask_; slots_[slot] != nullptr; slot = (slot + 1) & mask_) {
        if (hashes_[slot] == hash && slots_[slot]->sameParts(value)) {
            return groups_[slot];
        }
    }
    // Kept at most half full, so that a probe ends soon at an empty slot.
    if ((count_ + 1) * 2 > slots_.size()) {
        resize(slots_.size() * 2);
    }
    insert(value, hash, group);
    return group;
}

}  // namespace glimmet::URLMatcher
