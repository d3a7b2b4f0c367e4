// The load-time environment steps: high-DPI defaults and the X11 display probe.
#include "app/start/display_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vev;

namespace {

// Checks the display probe and the high-DPI defaults against an environment kept in a map and a
// display opener that answers from a list. Each table row gives the variables before the call and
// the full map expected after it, so a stray write fails as surely as a missing one. FakeX11 also
// records the names it was asked for, which lets the probe rows check the order of attempts and
// not just the result.
class FakeEnvironment final : public LoadEnvironment {
public:
    std::map<std::string, std::string> values;
    std::optional<std::string> get(const char* name) const override
    {
        // Unset and empty must stay distinct here: a missing key gives nullopt, a key set to ""
        // gives an empty string. Several rows depend on that difference.
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void set(const char* name, const std::string& value) override { values[name] = value; }
};

struct FakeX11 {
    std::vector<std::string> answering;
    std::vector<std::string> tried;
    DisplayOpener opener()
    {
        // The lambda holds a pointer to this object, so the FakeX11 must outlive the opener and
        // stay where it is. The name is recorded before the answer is looked up, so refused
        // displays show in tried as well.
        return [this](const std::string& name) {
            tried.push_back(name);
            for (const std::string& a : answering)
                if (a == name)
                    return true;
            return false;
        };
    }
};

// An empty tried list means the opener must not be called at all.
struct ProbeCase {
    const char* name;
    std::map<std::string, std::string> before;
    std::vector<std::string> answering;
    std::vector<std::string> tried;
    std::map<std::string, std::string> after;
};

}  // namespace

TEST(DisplayProbe, CandidatesAndOutcome)
{
    // For example, with DISPLAY ":9" and only ":2" answering, the attempts run ":9", ":0", ":1",
    // ":2", then DISPLAY becomes ":2" and the platform "xcb". With ":1" set and ":0" answering,
    // the probe stops at ":0" and never asks for ":2".
    const ProbeCase cases[] = {
        {"explicit platform stands, even empty", {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":7"}}, {":0"}, {},
         {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":7"}}},
        {"no DISPLAY and :0 answers", {}, {":0"}, {":0"}, {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}}},
        {"DISPLAY :1 is tried first", {{"DISPLAY", ":1"}}, {":0"}, {":1", ":0"},
         {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}}},
        {"DISPLAY :0 is tried once", {{"DISPLAY", ":0"}}, {}, {":0", ":1", ":2"}, {{"DISPLAY", ":0"}}},
        {"a dead DISPLAY is rewritten", {{"DISPLAY", ":9"}}, {":2"}, {":9", ":0", ":1", ":2"},
         {{"DISPLAY", ":2"}, {"QT_QPA_PLATFORM", "xcb"}}},
        {"duplicates judged by exact text", {{"DISPLAY", ":0.0"}}, {}, {":0.0", ":0", ":1", ":2"},
         {{"DISPLAY", ":0.0"}}},
        {"empty DISPLAY is no candidate", {{"DISPLAY", ""}}, {":1"}, {":0", ":1"},
         {{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "xcb"}}},
        {"nothing answers: unchanged", {}, {}, {":0", ":1", ":2"}, {}},
        {"plugin path is not a platform choice", {{"QT_QPA_PLATFORM_PLUGIN_PATH", "/x"}}, {":0"}, {":0"},
         {{"QT_QPA_PLATFORM_PLUGIN_PATH", "/x"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}}},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh environment and opener for each row keep one row's writes and attempts out of
        // the next.
        FakeEnvironment env;
        env.values = c.before;
        FakeX11 x11{c.answering, {}};
        configure_display_platform(env, x11.opener());
        // Vector equality checks order and count, so a repeated attempt fails too.
        EXPECT_EQ(x11.tried, c.tried);
        EXPECT_EQ(env.values, c.after);
    }
}

TEST(DisplayProbe, WithoutTheX11LibraryNothingChanges)
{
    FakeEnvironment env;
    env.values = {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", "/p"}};
    const auto before = env.values;
    // nullopt means there is no opener to call, unlike an opener that refuses every name.
    configure_display_platform(env, std::nullopt);
    EXPECT_EQ(env.values, before);
}

TEST(DisplayProbe, AFailingAttemptEndsItQuietly)
{
    FakeEnvironment env;
    // An int is thrown because it does not derive from std::exception, so a handler for that type
    // alone would let it through and fail the test.
    configure_display_platform(env, DisplayOpener([](const std::string&) -> bool { throw 1; }));
    EXPECT_TRUE(env.values.empty());
}

TEST(HighDpiDefaults, WrittenOnlyWhenAbsent)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> before;
        std::map<std::string, std::string> after;
    };
    // The two variables are judged separately: a "0" in the first survives while the second is
    // still filled with "1".
    const Case cases[] = {
        {"both absent", {}, {{"QT_AUTO_SCREEN_SCALE_FACTOR", "1"}, {"QT_ENABLE_HIGHDPI_SCALING", "1"}}},
        {"one present keeps its value",
         {{"QT_AUTO_SCREEN_SCALE_FACTOR", "0"}},
         {{"QT_AUTO_SCREEN_SCALE_FACTOR", "0"}, {"QT_ENABLE_HIGHDPI_SCALING", "1"}}},
        {"empty counts as present",
         {{"QT_ENABLE_HIGHDPI_SCALING", ""}},
         {{"QT_AUTO_SCREEN_SCALE_FACTOR", "1"}, {"QT_ENABLE_HIGHDPI_SCALING", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnvironment env;
        env.values = c.before;
        apply_high_dpi_defaults(env);
        EXPECT_EQ(env.values, c.after);
    }
}
