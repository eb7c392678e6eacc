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

MatchValue MatchValue::joinedEscapingZone(std::string_view prefix, std::string_view stretch, std::size_t at) {
    MatchValue value;
    value.prefix_ = prefix;
    value.stretch_ = stretch;
    value.insertAt_ = static_cast<std::uint32_t>(std::min(at, stretch.size()));
    value.form_ = Form::zoneEscaped;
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
        case Form::zoneEscaped:
            buffer.assign(prefix_);
            buffer += stretch_.substr(0, insertAt_);
            buffer += kZoneEscape;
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
            // Built at its size: most links are the stretch alone.
            if (prefix_.empty()) {
                return std::string(stretch_);
            }
            std::string out(prefix_.size() + stretch_.size(), '\0');
            std::memcpy(out.data(), prefix_.data(), prefix_.size());
            if (!stretch_.empty()) {
                std::memcpy(out.data() + prefix_.size(), stretch_.data(), stretch_.size());
            }
            return out;
        }
        case Form::lowered:
            return utf8::asciiLowercased(stretch_);
        case Form::zoneEscaped: {
            std::string out;
            out.reserve(prefix_.size() + stretch_.size() + kZoneEscape.size());
            out += prefix_;
            out += stretch_.substr(0, insertAt_);
            out += kZoneEscape;
            out += stretch_.substr(insertAt_);
            return out;
        }
    }
    return text_;
}

std::uint64_t MatchValue::partsHash() const {
    // The form, the lengths and the first and last eight bytes of the stretch: the filter compares
    // the parts of every value whose hash matches, so the hash only has to tell most values apart
    // cheaply, and the links and names of one text seldom share their lengths and both ends. The
    // prefix is one of a few constants, told apart by its length here and by its bytes there.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (stretch_.size() >= 8) {
        std::memcpy(&first, stretch_.data(), 8);
        std::memcpy(&last, stretch_.data() + stretch_.size() - 8, 8);
    } else if (!stretch_.empty()) {
        std::memcpy(&first, stretch_.data(), stretch_.size());
    }
    const std::uint64_t shape = (static_cast<std::uint64_t>(form_) << 56) ^ (prefix_.size() << 48) ^
                                (static_cast<std::uint64_t>(insertAt_) << 24) ^ stretch_.size();
    std::uint64_t h = (first ^ shape) * kMultiplier;
    h = (h ^ (h >> 29) ^ last) * kMultiplier;
    return h ^ (h >> 32);
}

RepeatedValueFilter::RepeatedValueFilter(std::size_t valueCount) {
    // A text repeats a few links many times: the table starts small and grows with the distinct
    // values, not with the matches.
    constexpr std::size_t kFirstCapacity = 64;
    resize(std::min(kFirstCapacity, std::bit_ceil(valueCount * 2 + 2)));
}

void RepeatedValueFilter::resize(std::size_t capacity) {
    std::vector<Slot> kept;
    kept.reserve(count_);
    for (const Slot& slot : slots_) {
        if (slot.value != nullptr) {
            kept.push_back(slot);
        }
    }
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    count_ = 0;
    for (const Slot& slot : kept) {
        insert(slot);
    }
}

void RepeatedValueFilter::insert(const Slot& entry) {
    std::size_t slot = entry.hash & mask_;
    while (slots_[slot].value != nullptr) {
        slot = (slot + 1) & mask_;
    }
    slots_[slot] = entry;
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
    for (std::size_t slot = hash & mask_; slots_[slot].value != nullptr; slot = (slot + 1) & mask_) {
        if (slots_[slot].hash == hash && slots_[slot].value->sameParts(value)) {
            return slots_[slot].group;
        }
    }
    // Kept at most half full, so that a probe ends soon at an empty slot.
    if ((count_ + 1) * 2 > slots_.size()) {
        resize(slots_.size() * 2);
    }
    insert(Slot{hash, &value, group});
    return group;
}

}  // namespace glimmet::URLMatcher
