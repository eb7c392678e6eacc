#include "core/text/links/detail/MatchValue.h"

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
    }
    return text_;
}

}  // namespace glimmet::URLMatcher
