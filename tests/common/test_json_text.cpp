// JSON string values: what a cut out of a reply decodes to, and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_text.h"

namespace corvanta {
namespace {

TEST(JsonText, EscapesDecodeToTheirValues) {
    struct Case {
        std::string inside, value;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {R"(a\"b\\c\/d)", "a\"b\\c/d"},
        {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
        {R"(\u4e2d\u6587)", "中文"},
        {R"(\ud83c\udf5e)", "🍞"},         // a surrogate pair is one character
        {R"(\ud83c!)", "\xEF\xBF\xBD!"},  // a lone surrogate is none
        {R"(\x41\u12)", R"(\x41\u12)"},   // not JSON: kept as written
        {"tail\\", "tail\\"},
        {"面包 🍞", "面包 🍞"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_unescape(c.inside), c.value) << c.inside;
}

TEST(JsonText, AValueSurvivesTheRoundTrip) {
    for (const std::string& value :
         {std::string("p\"X\\Y"), std::string("a\x01\nb", 4), std::string("中\"文")}) {
        const std::string text = json_string(value);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.front(), '"');
        EXPECT_EQ(text.back(), '"');
        EXPECT_EQ(json_unescape(text.substr(1, text.size() - 2)), value);
    }
    EXPECT_EQ(json_string(std::string("\x01", 1)), R"("\u0001")");
}

}  // namespace
}  // namespace corvanta
