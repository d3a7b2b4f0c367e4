#include <gtest/gtest.h>

#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_body_writer.h"
#include "tests/core/turkish_locale_p.h"

namespace {

using Json = nlohmann::ordered_json;

struct BodyCase {
    const char* name;
    Json value;
    const char* body;
};

TEST(JsonBodyWriter, WritesPythonDumpsDefaultForm)
{
    // Characters above U+FFFF need two escapes: U+1F600 minus 0x10000 is 0xF600, whose upper ten
    // bits give d83d and lower ten de00. The byte 0x7f is not escaped, unlike the control
    // characters below 0x20.
    const BodyCase cases[] = {
        {"ascii object in declared order",
         Json{{"name", "Yeni"}, {"folder", Json::object()}, {"@microsoft.graph.conflictBehavior", "rename"}},
         R"({"name": "Yeni", "folder": {}, "@microsoft.graph.conflictBehavior": "rename"})"},
        {"turkish letters", Json{{"name", "ğüşİı"}}, R"({"name": "\u011f\u00fc\u015f\u0130\u0131"})"},
        {"upper-case input still lower-case hex", Json("Ç"), R"("\u00c7")"},
        {"emoji as surrogate pair", Json("😀"), R"("\ud83d\ude00")"},
        {"usual escapes", Json("a\"b\\c\nd\re\tf\bg\fh"), R"("a\"b\\c\nd\re\tf\bg\fh")"},
        {"other control chars", Json(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\""},
        {"nul inside", Json(std::string("a\0b", 3)), R"("a\u0000b")"},
        {"slash untouched", Json("/me/drive"), R"("/me/drive")"},
        {"nested", Json{{"a", Json::array({1, Json{{"b", nullptr}}, Json::array()})}, {"c", true}, {"d", false}},
         R"({"a": [1, {"b": null}, []], "c": true, "d": false})"},
        {"numbers", Json::array({-5, 18446744073709551615ULL, 1.5, 5.0, 1e-05}),
         "[-5, 18446744073709551615, 1.5, 5.0, 1e-05]"},
        {"empty containers", Json::array({Json::object(), Json::array()}), "[{}, []]"},
        {"non-ascii key", Json{{"ş", 1}}, R"({"\u015f": 1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vev::write_json_body(c.value), c.body);
    }
}

TEST(JsonBodyWriter, RefusesTextThatIsNotUtf8)
{
    // In order: a byte that UTF-8 does not use, a lead byte with nothing after it, an overlong
    // form of the slash, an encoded surrogate (U+D800), and a three-byte character cut after two.
    for (const std::string& bad : {std::string("\xff"), std::string("\xc3"), std::string("\xc0\xaf"),
                                  std::string("\xed\xa0\x80"), std::string("a\xe2\x82")}) {
        SCOPED_TRACE(bad.size());
        EXPECT_THROW(vev::write_json_body(Json(bad)), vev::InvalidValueError);
    }
}

TEST(JsonBodyWriter, NumbersIgnoreTurkishLocale)
{
    TurkishLocale tr;
    SKIP_WITHOUT_TURKISH_LOCALE(tr);
    EXPECT_EQ(vev::write_json_body(Json{{"x", 2.5}, {"n", 1000000}}), R"({"x": 2.5, "n": 1000000})");
}

}  // namespace
