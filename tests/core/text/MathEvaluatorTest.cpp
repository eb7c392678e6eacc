/*
 * Feeds expression strings to MathEvaluator::evaluate and compares the printed result with the
 * expected one, or expects no result where the text must be refused. Tables of such rows go
 * through expectCases; the tests on trimming, precision, limits and JSON make their own calls
 * because they look at other fields or at built-up inputs. Several tables put a refused text next
 * to a close neighbour that is accepted, so a rule moved in either direction breaks a row.
 * formatNumber is also called directly with values such as NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/support/JsonFields.h"
#include "core/text/MathEvaluator.h"

namespace glimmet {
namespace {

struct Case {
    std::string input;
    std::optional<std::string> expected;  // absent: not a calculation
};

// Returns void because ASSERT_TRUE needs that in a helper. A failed assertion leaves only this
// function, so the remaining rows of that table are skipped while the calling test carries on.
void expectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto result = MathEvaluator::evaluate(c.input);
        if (c.expected) {
            // Has to be an assertion rather than an expectation, because the next line
            // dereferences the optional.
            ASSERT_TRUE(result.has_value()) << c.input;
            EXPECT_EQ(result->formattedResult, *c.expected) << c.input;
        } else {
            // The streamed message is evaluated only when the expectation fails, which means
            // result holds a value, so the dereference is valid here.
            EXPECT_FALSE(result.has_value()) << c.input << " gave " << result->formattedResult;
        }
    }
}

// Builds depth brackets around 5 and adds one: nested(2) is "((5))+1". The "+1" is needed because
// a bracketed number alone, such as "(5)", is refused as no calculation.
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '(') + "5" +
           std::string(static_cast<std::size_t>(depth), ')') + "+1";
}

// A value on its own is refused even when it is well formed, as with 1, (5), 50%, pi and 1e5. A
// leading sign does not turn it into a calculation, and neither does implied multiplication by a
// lone bracket or constant, so "2(3)" is refused while "2(3+4)" gives 14 in the operator table.
TEST(MathEvaluatorTest, RefusesTextsThatAreNotCalculations) {
    expectCases({
        {"", std::nullopt},
        {"1", std::nullopt},
        {"=", std::nullopt},
        {"1+", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"-5%", std::nullopt},
        {"50%", std::nullopt},
        {"2pi", std::nullopt},
        {"pi", std::nullopt},
        {"2(3)", std::nullopt},
        {"(5)", std::nullopt},
        {"1+1==", std::nullopt},
        {"1+1\n+1", std::nullopt},
        {"1+x", std::nullopt},       // unknown word
        {"1+foo(2)", std::nullopt},  // unknown function
        {"1+2!", std::nullopt},      // sign outside the screen
        {"1<2", std::nullopt},
        {"$1+2", std::nullopt},
        {"1+\xEF\xBC\x92", std::nullopt},  // full-width digit
        {"1+2_", std::nullopt},            // underscore outside a number
        {"1=1+1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3+1", std::nullopt},
        {"1,00+1", std::nullopt},  // leftover tokens
        {"2 3+1", std::nullopt},
        {"sqrt 4", std::nullopt},  // a function needs its bracket
        {"max(1,)", std::nullopt},
        {"(1+2", std::nullopt},
        {"1+2)", std::nullopt},
        {"20%of50", std::nullopt},
        {"+", std::nullopt},
        {"abc", std::nullopt},
        {"1e5", std::nullopt},  // a lone number
    });
}

// The date screen depends on spelling as well as value. "2024-05" is refused, but "2024-13" is a
// subtraction because 13 is no month, and spaces around the hyphens turn "2024 - 01 - 15" into
// 2008. With slashes, "05/12" is refused for its leading zero while "12/25" divides to 0.48.
TEST(MathEvaluatorTest, RefusesDatesPathsAndNetworkPrefixes) {
    // Some literals are split in two because a hex escape takes in every hex digit that follows
    // it: "\x8B" directly followed by 1 would be read as one oversized escape. Keep the split when
    // editing such rows.
    expectCases({
        {"2024-01-15", std::nullopt},
        {"2024-05", std::nullopt},
        {"12-05", std::nullopt},
        {"05-12", std::nullopt},
        {"1-2-3", std::nullopt},
        {"+2024-05", std::nullopt},
        {"05/12", std::nullopt},
        {"12/05", std::nullopt},
        {"2024/1/15", std::nullopt},
        {"1/15/2024", std::nullopt},
        {"/5", std::nullopt},
        {"/usr/bin", std::nullopt},
        {"/usr/bin/python3", std::nullopt},
        {"/2+3", std::nullopt},
        {"/5*2=", std::nullopt},
        {"/5\xC2\xA0+1", std::nullopt},  // a no-break space is no blank of the path screen
        {"/4\xEF\xBC\x8B"
         "1",
         std::nullopt},
        {"(/2)+3", std::nullopt},  // a bracket first: no path, and no operand before the slash
        {"192.168.1.0/24", std::nullopt},
        {"10.0.0.1/8+1", std::nullopt},
        // Not dates.
        {"2024-13", "2011"},
        {"1899-12", "1887"},
        {"1899-05", std::nullopt},  // a two-digit piece with a leading zero
        {"10-5", "5"},
        {"1 - 2 - 3", "-4"},
        {"2024 - 01 - 15", "2008"},
        {"3/4", "0.75"},
        {"12/25", "0.48"},
        {"1/2/3", "0.1666666667"},
        {"1/2/3/4", "0.0416666667"},  // ten decimals after ten significant digits
        {"1.5/0.5", "3"},
        {"1.5/0.5/1", "3"},
        {"2024\xE2\x88\x92"
         "05",
         "2019"},  // U+2212 is not a hyphen for the date screen
    });
}

// Power groups to the right, so 2^3^2 is 2^9 = 512, and a leading minus binds tighter than power,
// so -2^2 is 4. A remainder takes the sign of its left operand: -7%3 is -1.
TEST(MathEvaluatorTest, EvaluatesOperatorsAndPrecedence) {
    // The sign % is a remainder when an operand follows and a per cent otherwise, so 10%3 is 1 but
    // 10%+5 is 0.1 + 5 = 5.1. After plus or minus, a bare per cent is taken of the running total:
    // 200+10%+10% goes 200, 220, 242. Brackets or a product cut that link, so 100+(10%) is 100.1
    // and 100+5×10% is 100.5.
    expectCases({
        {"--5", "5"},
        {"(-5)", "-5"},
        {"1+2*3", "7"},
        {"(1+2)*3", "9"},
        {"2^3^2", "512"},
        {"-2^2", "4"},
        {"2^-1", "0.5"},
        {"2**10", "1024"},
        {"2*-3", "-6"},
        {"10%3", "1"},
        {"10 % 3", "1"},
        {"-7%3", "-1"},
        {"7.5%2", "1.5"},
        {"10%(3)", "1"},
        {"10%.5", "0"},
        {"10%\xCF\x80", "0.5752220392"},  // π follows: remainder
        {"10%e", "1.845154515"},          // a letter other than "of": remainder
        {"50%\xC3\x97"
         "4",
         "2"},  // × after a per-cent sign
        {"100\xC3\x97"
         "10%",
         "10"},
        {"20% of 50", "10"},
        {"20%of 50", "10"},
        {"20% OF 50", "10"},
        {"20%\tof\t50", "10"},
        {"20% of(50)", "10"},
        {"100+10%", "110"},
        {"100-10%", "90"},
        {"200+10%+10%", "242"},
        {"100+-10%", "90"},
        {"100+5\xC3\x97"
         "10%",
         "100.5"},
        {"100+(10%)", "100.1"},
        {"10%+5", "5.1"},
        {"2(3+4)", "14"},
        {"(1+2)(3+4)", "21"},
        {"2pi+1", "7.283185307"},
        {"2sqrt(9)", "6"},
        {"2\xC3\x97pi", "6.283185307"},
        {"-pi", "-3.141592654"},
        {"-\xCF\x80", "-3.141592654"},
        {"PI*1", "3.141592654"},
        {"e*1", "2.718281828"},
        {"2e", std::nullopt},  // 2 next to the constant e, no operator
        {"2e*1", "5.436563657"},
        {"6\xC3\xB7"
         "2\xC3\x97"
         "3",
         "9"},
        {"5\xE2\x88\x92"
         "3",
         "2"},
        {"\xEF\xBC\x88"
         "1\xEF\xBC\x8B"
         "2\xEF\xBC\x89\xC3\x97"
         "3",
         "9"},
        {"10\xEF\xBC\x85"
         "3",
         "1"},
        {"6\xEF\xBC\x8F"
         "3\xEF\xBC\x8A"
         "2\xEF\xBC\x8D"
         "1",
         "3"},
        {"max\xEF\xBC\x88"
         "1\xEF\xBC\x8C"
         "5\xEF\xBC\x89+0",
         "5"},
        {"1\xC2\xA0+\xC2\xA0"
         "1",
         "2"},  // no-break spaces
    });
}

// A comma followed by exactly three digits joins a number, even inside a call: max(1,234) has the
// single argument 1234. A space or another digit count makes it a separator, so max(1, 234) is 234
// and max(1,2345) is 2345. A literal too large for a double is refused, while one too small reads
// as zero.
TEST(MathEvaluatorTest, ReadsNumberLiterals) {
    expectCases({
        {"1,234.5+0", "1234.5"},
        {"1,000,000+1", "1000001"},
        {"1,000+1", "1001"},
        {"1_000\xC3\x97"
         "2",
         "2000"},
        {".5+5.", "5.5"},
        {"1.5e3/3", "500"},
        {"2e3+1", "2001"},
        {"2E+3+1", "2001"},
        {"2e-3*1000", "2"},
        {"1e400+1", std::nullopt},
        {"1e308\xC3\x97"
         "10",
         std::nullopt},
        {"1e-400+1", "1"},  // too small reads as zero
        {"1e3.5+1", std::nullopt},
        {"max(1,234)", "1234"},
        {"max(1, 234)", "234"},
        {"max(1,23)", "23"},
        {"max(1,2345)", "2345"},
    });
}

// log is base ten and ln is natural, and halves round away from zero in both directions. sin(pi)
// is about 1.2e-16 in double arithmetic and prints as 0 because formatting flattens values that
// small. Too few or too many arguments refuse the whole text.
TEST(MathEvaluatorTest, AppliesFunctions) {
    expectCases({
        {"sqrt(16)", "4"},
        {"SQRT(4)", "2"},
        {"Sqrt(4)", "2"},
        {"sqrt(-1)", std::nullopt},
        {"sqrt()", std::nullopt},
        {"sqrt(1,2)", std::nullopt},
        {"pow(2)", std::nullopt},
        {"pow(2,10)", "1024"},
        {"max()", std::nullopt},
        {"log(0)", std::nullopt},
        {"log(-1)", std::nullopt},
        {"ln(0)", std::nullopt},
        {"log(1000)", "3"},
        {"ln(e)", "1"},
        {"exp(1)", "2.718281828"},
        {"min(3,1,2)", "1"},
        {"MAX(3,1,2)", "3"},
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"floor(-2.5)", "-3"},
        {"ceil(2.1)", "3"},
        {"abs(-4)", "4"},
        {"sin(pi)", "0"},
        {"cos(pi)", "-1"},
        {"tan(0)", "0"},
        {"min(exp(1000),1)", "1"},  // an infinite argument is only refused when it reaches an operator
        {"exp(1000)", std::nullopt},
        {"exp(1000)*0", std::nullopt},
        {"pow(-8,1/3)", std::nullopt},
    });
}

// In plain double arithmetic these rows would come out infinite or NaN; 1e308+1e308, for example,
// passes the largest double. The evaluator gives no result instead of handing such a value on.
TEST(MathEvaluatorTest, RefusesArithmeticFailures) {
    expectCases({
        {"1/0", std::nullopt},
        {"0/0", std::nullopt},
        {"1/-0", std::nullopt},
        {"5%0", std::nullopt},
        {"(-8)^(1/3)", std::nullopt},
        {"0^-1", std::nullopt},
        {"10^400", std::nullopt},
        {"1e200*1e200", std::nullopt},
        {"1e308+1e308", std::nullopt},
    });
}

// Checks the expression field, which keeps its inner spacing: " 1 + 1 = " becomes "1 + 1". One
// equals sign goes, ASCII or full-width, together with the blanks around it, and what is left must
// still be a calculation, so "+=" fails on the remaining "+".
TEST(MathEvaluatorTest, TrimsAndDropsOneTrailingEqualsSign) {
    struct TrimCase {
        std::string input;
        std::optional<std::string> expression;
    };
    const TrimCase cases[] = {
        {"1+1=", "1+1"},
        {"1+1\xEF\xBC\x9D", "1+1"},
        {" 1 + 1 = ", "1 + 1"},
        {"\n\t1+1 =\n", "1+1"},
        {"\xE3\x80\x80"
         "2*3\xE3\x80\x80",
         "2*3"},  // ideographic spaces
        {"1+1==", std::nullopt},
        {"+=", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = MathEvaluator::evaluate(c.input);
        if (c.expression) {
            ASSERT_TRUE(result) << c.input;
            EXPECT_EQ(result->expression, *c.expression) << c.input;
        } else {
            EXPECT_FALSE(result) << c.input;
        }
    }
}

TEST(MathEvaluatorTest, KeepsFullPrecisionAndNeverANegativeZero) {
    const auto sum = MathEvaluator::evaluate("0.1+0.2");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->formattedResult, "0.3");
    // The double sum is slightly above 0.3, so this exact comparison fails if numericValue is ever
    // taken from the rounded text.
    EXPECT_EQ(sum->numericValue, 0.1 + 0.2);

    for (const std::string input : {"-0*1", "0*-1", "-0/5"}) {
        const auto zero = MathEvaluator::evaluate(input);
        ASSERT_TRUE(zero) << input;
        EXPECT_EQ(zero->formattedResult, "0") << input;
        // Comparing with zero would not do here, since -0.0 == 0.0 is true; only the sign bit
        // tells them apart.
        EXPECT_FALSE(std::signbit(zero->numericValue)) << input;
    }
}

// Below 1e12 ten significant digits are kept, so 2^39 = 549755813888 prints as 549755813900. From
// 1e12 on the exponent form has six, so 2^40 = 1099511627776 prints as 1.09951e+12. The switch
// looks at the value before rounding, which is why 999999999999 still prints in full as
// 1000000000000.
TEST(MathEvaluatorTest, FormatsResultsWithTenSignificantDigits) {
    expectCases({
        {"1/3", "0.3333333333"},
        {"2/3", "0.6666666667"},
        {"-7/2", "-3.5"},
        {"123456789012+0", "123456789000"},
        {"1000000\xC3\x97"
         "1000000",
         "1e+12"},
        {"-1000000*1000000", "-1e+12"},
        {"999999999999+0", "1000000000000"},  // ten digits round up below the 1e12 switch
        {"1/10000000", "1e-07"},
        {"0.000001\xC3\x97"
         "1",
         "0.000001"},
        {"9999999999.5+0", "10000000000"},
        {"1e-14*1", "0"},
        {"2^40", "1.09951e+12"},
        {"2^39", "549755813900"},
    });
}

// Infinities and NaN have no printed form, and both zeros print as "0". 9e-14 is flattened to zero
// while 1e-7 keeps its exponent form, so the cut-off lies between them.
TEST(MathEvaluatorTest, FormatNumberCoversEveryBranch) {
    struct FormatCase {
        double value;
        std::optional<std::string> expected;
    };
    const FormatCase cases[] = {
        {INFINITY, std::nullopt},
        {-INFINITY, std::nullopt},
        {NAN, std::nullopt},
        {0.0, "0"},
        {-0.0, "0"},
        {9e-14, "0"},
        {1e-7, "1e-07"},
        {-2.5e-7, "-2.5e-07"},
        {1e12, "1e+12"},
        {1.23456789e15, "1.23457e+15"},
        {42.0, "42"},
        {-42.0, "-42"},
        {1.5, "1.5"},
        {0.1 + 0.2, "0.3"},
        {2.0000000001, "2"},
        {1234.56789012345, "1234.56789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MathEvaluator::formatNumber(c.value), c.expected) << c.value;
    }
}

// Pins both limits from each side: 47 levels pass and 48 fail, 160 bytes pass and 161 fail.
TEST(MathEvaluatorTest, LimitsNestingAndLength) {
    EXPECT_TRUE(MathEvaluator::evaluate(nested(47)));
    EXPECT_EQ(MathEvaluator::evaluate(nested(47))->formattedResult, "6");
    EXPECT_FALSE(MathEvaluator::evaluate(nested(48)));
    // Function calls count like brackets.
    std::string mixed;
    for (int i = 0; i < 8; ++i) {
        mixed += "abs(";
    }
    // Eight calls and forty brackets open 48 levels, one too many, and 48 closers match them.
    mixed += std::string(40, '(') + "e" + std::string(48, ')') + "+1";
    EXPECT_FALSE(MathEvaluator::evaluate(mixed));
    // Drops one "abs(" from the front, leaving 47 openers.
    mixed.erase(0, 4);
    // The text ends in ")+1", so the third character from the end is a closer. Removing it
    // restores the balance, and the depth is now just allowed.
    mixed.erase(mixed.size() - 3, 1);
    EXPECT_TRUE(MathEvaluator::evaluate(mixed));

    std::string longSum = "1";
    while (longSum.size() + 2 <= MathEvaluator::maxExpressionUTF8Bytes) {
        longSum += "+1";
    }
    // Growing from one byte in steps of two stops at 159 under a limit of 160. The byte counts of
    // the next three checks rest on this length.
    ASSERT_EQ(longSum.size(), 159u);
    // The added 0 turns the last term into 10, which gains a single byte and keeps the sum valid.
    EXPECT_TRUE(MathEvaluator::evaluate(longSum + "0"));             // 160 bytes
    EXPECT_FALSE(MathEvaluator::evaluate(longSum + "+1"));           // 161 bytes
    EXPECT_TRUE(MathEvaluator::evaluate("   " + longSum + "0   "));  // measured after trimming
}

// 0xFF cannot occur in UTF-8 and 0x85 is a continuation byte without a lead. The row with the NUL
// passes its length, 4, because the string would otherwise end at "1+2" and be a valid sum. Tab is
// accepted as a blank in the operator table, but carriage return and vertical tab are refused
// between tokens.
TEST(MathEvaluatorTest, RefusesInvalidUtf8AndControlCharacters) {
    expectCases({
        {std::string("1+\xFF"
                     "2"),
         std::nullopt},
        {std::string("1+\x85"
                     "2"),
         std::nullopt},
        {std::string("1+2\x00", 4), std::nullopt},
        {"1+\r2", std::nullopt},
        {"1\x0B+2", std::nullopt},
    });
}

TEST(MathEvaluatorTest, CodesJsonWithThreeRequiredKeys) {
    const MathEvaluation value{"1/3", "0.3333333333", 1.0 / 3.0};
    const auto encoded = encodeJson(value);
    EXPECT_EQ(encoded.size(), 3u);
    MathEvaluation decoded;
    ASSERT_TRUE(decodeJson(encoded, decoded));
    EXPECT_EQ(decoded, value);

    for (const char* key : {"expression", "formattedResult", "numericValue"}) {
        // Each round starts from a fresh copy, so exactly one key is absent or null and the
        // failure can be put down to it.
        auto missing = encoded;
        missing.erase(key);
        EXPECT_FALSE(decodeJson(missing, decoded)) << key;
        auto null = encoded;
        null[key] = nullptr;
        EXPECT_FALSE(decodeJson(null, decoded)) << key;
    }
    // A number written as a string is refused, not converted.
    auto wrongType = encoded;
    wrongType["numericValue"] = "0.3";
    EXPECT_FALSE(decodeJson(wrongType, decoded));
}

}  // namespace
}  // namespace glimmet
