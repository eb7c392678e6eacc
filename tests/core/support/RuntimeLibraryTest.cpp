#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "core/support/RuntimeLibrary.h"

namespace glimmet {
namespace {

struct Strings {
    decltype(&::strlen) length = nullptr;
    decltype(&::strcmp) compare = nullptr;
};

TEST(RuntimeLibrary, FillsATableOrSaysWhatIsMissing) {
    const auto loaded = RuntimeLibrary::load<Strings>(
        "libc.so.6", [](const RuntimeLibrary& library, Strings& strings, std::string& error) {
            return library.bind("strlen", strings.length, error) &&
                   library.bind("strcmp", strings.compare, error);
        });
    ASSERT_TRUE(loaded.table) << loaded.error;
    EXPECT_EQ(loaded.table->length("four"), 4u);

    const auto missingFunction = RuntimeLibrary::load<Strings>(
        "libc.so.6", [](const RuntimeLibrary& library, Strings& strings, std::string& error) {
            return library.bind("strlen", strings.length, error) &&
                   library.bind("no_such_function_here", strings.compare, error);
        });
    EXPECT_FALSE(missingFunction.table);
    EXPECT_NE(missingFunction.error.find("no_such_function_here"), std::string::npos)
        << missingFunction.error;

    const auto missingLibrary = RuntimeLibrary::load<Strings>(
        "libglimmet-absent.so.0", [](const RuntimeLibrary&, Strings&, std::string&) { return true; });
    EXPECT_FALSE(missingLibrary.table);
    EXPECT_NE(missingLibrary.error.find("libglimmet-absent.so.0"), std::string::npos) << missingLibrary.error;
    EXPECT_THROW(missingLibrary.required("libglimmet-absent"), std::runtime_error);
    EXPECT_EQ(loaded.required("libc").length("four"), 4u);
}

}  // namespace
}  // namespace glimmet
