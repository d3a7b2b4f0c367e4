/*
 * Runs the URL text helpers over fixed tables: encoding of single values and whole forms, query
 * parsing, origin comparison, and the stripping of queries and credentials from addresses inside
 * longer texts. A row is an input with its exact expected output, and SCOPED_TRACE names the row
 * when it fails. The helpers are called directly with literals and the tests share no state, so
 * rows can be added or moved freely. Encoding and parsing meet in one round trip, where a built
 * form must parse back to the same pairs.
 */
#include "cloud_engine/net/url_codec.h"

#include <gtest/gtest.h>

namespace vev {
namespace {

// The two expected columns part ways over a blank alone: + in a form value, %20 in a path segment.
// Everything else is escaped alike, so "a b" gives "a+b" and "a%20b" while "a/b" gives "a%2Fb"
// twice.
struct EncodeCase {
    const char* input;
    const char* plus;     // urllib.parse.quote_plus(input, safe="")
    const char* segment;  // urllib.parse.quote(input, safe="")
};

TEST(UrlCodec, EncodesLikePythonWithNothingSafe) {
    const EncodeCase cases[] = {
        {"a b", "a+b", "a%20b"},
        {"~user", "~user", "~user"},
        {"*", "%2A", "%2A"},
        {"a&b=c", "a%26b%3Dc", "a%26b%3Dc"},
        {"Yıllık Rapor.pdf", "Y%C4%B1ll%C4%B1k+Rapor.pdf", "Y%C4%B1ll%C4%B1k%20Rapor.pdf"},
        {"ğüşiöç ĞÜŞİÖÇ", "%C4%9F%C3%BC%C5%9Fi%C3%B6%C3%A7+%C4%9E%C3%9C%C5%9E%C4%B0%C3%96%C3%87",
         "%C4%9F%C3%BC%C5%9Fi%C3%B6%C3%A7%20%C4%9E%C3%9C%C5%9E%C4%B0%C3%96%C3%87"},
        {"100%", "100%25", "100%25"},
        {"+", "%2B", "%2B"},
        {"Files.Read offline_access", "Files.Read+offline_access", "Files.Read%20offline_access"},
        {"http://localhost:53682/", "http%3A%2F%2Flocalhost%3A53682%2F", "http%3A%2F%2Flocalhost%3A53682%2F"},
        {"a/b", "a%2Fb", "a%2Fb"},
        {"", "", ""},
        {"!'()", "%21%27%28%29", "%21%27%28%29"},
        {"  ", "++", "%20%20"},
        {"日本", "%E6%97%A5%E6%9C%AC", "%E6%97%A5%E6%9C%AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(quote_plus(c.input), c.plus);
        EXPECT_EQ(quote_path_segment(c.input), c.segment);
    }
}

// Names are encoded as well as values: "ad ı" becomes "ad+%C4%B1", and its empty value still
// leaves the "=" behind.
TEST(UrlCodec, FormKeepsFieldOrderAndEncodesBothSides) {
    const QueryPairs form = {{"client_id", "abc"},
                             {"grant_type", "refresh_token"},
                             {"refresh_token", "M.R3_b&x=1/+"},
                             {"scope", "Files.Read offline_access"},
                             {"ad ı", ""}};
    EXPECT_EQ(encode_form(form),
              "client_id=abc&grant_type=refresh_token&refresh_token=M.R3_b%26x%3D1%2F%2B&scope=Files.Read+offline_access&ad+%C4%B1=");
    // Passing true keeps pairs with an empty value. Without it the last field would be dropped and
    // the round trip would come back one pair short.
    EXPECT_EQ(parse_query(encode_form(form), true), form);
}

TEST(UrlCodec, PercentEncodeKeepsTheSafeSet) {
    // The second argument lists characters that stay as written. Here / survives, so the path
    // keeps its shape, while the blank becomes %20 and not +.
    EXPECT_EQ(percent_encode("/Belgeler/Yıllık Rapor.pdf", "/"), "/Belgeler/Y%C4%B1ll%C4%B1k%20Rapor.pdf");
    EXPECT_EQ(percent_encode("a:b#c", "/"), "a%3Ab%23c");
}

TEST(UrlCodec, ParsesQueriesAsAForm) {
    struct Case {
        const char* query;
        QueryPairs expected;
    };
    const Case cases[] = {
        {"code=M.abc&state=x%20y", {{"code", "M.abc"}, {"state", "x y"}}},
        {"a=1+2&b=%C4%B1", {{"a", "1 2"}, {"b", "ı"}}},
        {"empty=&flag&code=z", {{"code", "z"}}},  // blank values and bare names are dropped
        {"&&a=%zz&", {{"a", "%zz"}}},             // a malformed escape stays as written
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(parse_query(c.query), c.expected);
    }
    // A repeated name yields its first value, so a later duplicate cannot replace it.
    EXPECT_EQ(query_value(parse_query("a=1&a=2"), "a"), "1");
    // An absent name gives an empty optional, which callers can tell apart from an empty text.
    EXPECT_FALSE(query_value(parse_query("a=1"), "b").has_value());
}

TEST(UrlCodec, SameOriginComparesSchemeHostAndPort) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // A missing port counts as the scheme's default, 443 for https and 80 for http, and the case
    // of the host is ignored. Text before @ is user info, so the host in that row is evil.example.
    // A bare path has no origin and does not match even itself.
    const Case cases[] = {
        {"https://graph.microsoft.com/v1.0", "https://graph.microsoft.com/v1.0/me/drive?$top=5", true},
        {"https://graph.microsoft.com", "https://GRAPH.microsoft.com:443/x", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
        {"http://example.com/", "http://example.com:80/", true},
        {"https://graph.microsoft.com/", "http://graph.microsoft.com/", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
        {"https://graph.microsoft.com/", "https://graph.microsoft.com.evil.example/", false},
        {"https://graph.microsoft.com/", "https://evil.example/?https://graph.microsoft.com/", false},
        {"https://graph.microsoft.com@evil.example/", "https://graph.microsoft.com/", false},
        {"/v1.0/me/drive", "/v1.0/me/drive", false},
        {"https://graph.microsoft.com/", "https://graph.microsoft.com/\r\nX: y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(same_origin(c.a, c.b), c.same);
    }
}

TEST(UrlCodec, ScrubsQueriesAndCredentialsFromTexts) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Scheme, host, port and path stay; user info, query and fragment go. A full stop directly
    // after a query is cut with it, while a closing quote is kept.
    const Case cases[] = {
        {"https://h.example/p?access_token=SECRET", "https://h.example/p"},
        {"failed for http://user:pw@h.example:81/a/b?x=1#frag now", "failed for http://h.example:81/a/b now"},
        {"two: http://a/?k=1 and https://b/c?d=2.", "two: http://a/ and https://b/c"},
        {"no address here", "no address here"},
        {"'https://x/y?z=1'", "'https://x/y'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scrub_urls_in_text(c.text), c.expected);
    }
}

}  // namespace
}  // namespace vev
