#include "core/support/JsonFields.h"

#include "core/support/NumberFormat.h"

namespace glimmet::json {

namespace {

// The DOM builder with a bound on nesting: refusing a level stops the parse there.
class DepthLimitedDomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    DepthLimitedDomParser(Json& result, std::size_t maxDepth)
        : json_sax_dom_parser(result, /*allow_exceptions=*/false), maxDepth_(maxDepth) {}

    bool start_object(std::size_t elements) {
        return ++depth_ <= maxDepth_ && json_sax_dom_parser::start_object(elements);
    }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) {
        return ++depth_ <= maxDepth_ && json_sax_dom_parser::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

  private:
    const std::size_t maxDepth_;
    std::size_t depth_ = 0;
};

thread_local DecodeFailurePath* currentFailurePath = nullptr;

}  // namespace

std::optional<Json> parse(std::string_view bytes) {
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parse(std::string_view bytes, std::size_t maxDepth) {
    Json value;
    DepthLimitedDomParser builder(value, maxDepth);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder) || builder.is_errored()) {
        return std::nullopt;
    }
    return value;
}

std::string dumpPretty(const Json& value) {
    // nlohmann never escapes "/", and invalid UTF-8 is replaced rather than thrown on.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

DecodeFailurePath::DecodeFailurePath() : outer_(currentFailurePath) {
    currentFailurePath = this;
}

DecodeFailurePath::~DecodeFailurePath() {
    currentFailurePath = outer_;
}

void DecodeFailurePath::enter(std::string_view key) {
    if (currentFailurePath != nullptr) {
        currentFailurePath->entered_.emplace_back(key);
    }
}

void DecodeFailurePath::enterIndex(std::size_t index) {
    if (currentFailurePath != nullptr) {
        currentFailurePath->entered_.push_back("[" + number::formatInteger(static_cast<std::int64_t>(index)) +
                                               "]");
    }
}

void DecodeFailurePath::leave() {
    if (currentFailurePath != nullptr && !currentFailurePath->entered_.empty()) {
        currentFailurePath->entered_.pop_back();
    }
}

void DecodeFailurePath::fail(std::string_view key) {
    DecodeFailurePath* const recorder = currentFailurePath;
    // The innermost failure is reported first; the enclosing values that fail with it add nothing.
    if (recorder == nullptr || recorder->failed_) {
        return;
    }
    recorder->failed_ = true;
    std::string path;
    const auto append = [&path](std::string_view part) {
        if (part.empty()) {
            return;
        }
        if (!path.empty() && part.front() != '[') {
            path += '.';
        }
        path += part;
    };
    for (const std::string& part : recorder->entered_) {
        append(part);
    }
    append(key);
    recorder->path_ = std::move(path);
}

}  // namespace glimmet::json
