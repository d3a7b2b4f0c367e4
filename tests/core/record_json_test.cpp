/*
 * Checks how backup profiles and transfer records turn into JSON and back. Writing gives a fixed
 * key order, and reading gives an optional that is empty when the object does not fit. Reading is
 * strict: an unknown key or a value of the wrong type refuses the whole record instead of being
 * skipped or converted. For profiles the settings that have defaults may be left out; a transfer
 * record without its detail is refused.
 */
#include <gtest/gtest.h>

#include "cloud_engine/records/backup_profile.h"
#include "cloud_engine/records/transfer_record.h"

namespace {

using Json = nlohmann::ordered_json;

TEST(BackupProfileJson, DefaultsAndDeclaredKeyOrder)
{
    // Only the first five fields are given, so the checks below see the defaults of the other
    // four.
    vev::BackupProfile p{"prof_x", "Fotoğraflar", "/home/u/Resimler", "/Yedek", "pc_to_cloud"};
    EXPECT_FALSE(p.only_media);
    EXPECT_EQ(p.auto_interval_min, 0);
    EXPECT_EQ(p.last_run, QStringLiteral("Henüz çalıştırılmadı"));
    EXPECT_EQ(p.last_status, QStringLiteral("Bekliyor"));

    const Json j = vev::to_json(p);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    // A vector comparison fails on a changed order as well as on a missing or extra key.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "local_dir", "remote_dir", "direction", "only_media",
                                              "auto_interval_min", "last_run", "last_status"}));
    EXPECT_EQ(j["name"], "Fotoğraflar");
    // The reader returns an optional; this comparison holds only if it has a value and that value
    // equals p.
    EXPECT_EQ(vev::backup_profile_from_json(j), p);
}

TEST(BackupProfileJson, ReadingRules)
{
    const auto base = Json::parse(R"({"id":"a","name":"b","local_dir":"c","remote_dir":"/d","direction":"two_way"})");
    // Works on a copy of base, so each case differs from a profile that loads by a single key.
    const auto with = [&](const char* key, Json value) {
        Json j = base;
        j[key] = std::move(value);
        return j;
    };
    const auto without = [&](const char* key) {
        Json j = base;
        j.erase(key);
        return j;
    };
    // base holds just the five keys without defaults and loads. Key order does not matter, but
    // near fits are refused: 1.5 minutes is not cut to 1, and the text "true" is not taken as a
    // boolean.
    const struct {
        const char* name;
        Json value;
        bool loads;
    } cases[] = {
        {"required only", base, true},
        {"keys in another order", Json::parse(R"({"direction":"two_way","remote_dir":"/d","local_dir":"c",
                                                  "name":"b","id":"a","only_media":true})"),
         true},
        {"all nine", with("auto_interval_min", 30), true},
        {"no direction", without("direction"), false},
        {"no id", without("id"), false},
        {"extra key", with("colour", "red"), false},
        {"number for a text", with("name", 5), false},
        {"text for the boolean", with("only_media", "true"), false},
        {"fraction for minutes", with("auto_interval_min", 1.5), false},
        {"null", with("last_run", nullptr), false},
        {"not an object", Json::array(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vev::backup_profile_from_json(c.value).has_value(), c.loads);
    }
    EXPECT_EQ(vev::backup_profile_from_json(with("auto_interval_min", 30))->auto_interval_min, 30);
}

TEST(TransferRecordJson, SixTextsNothingElse)
{
    const vev::TransferRecord r{"2024-01-02 03:04:05", "↑ Yükleme", "a.txt", "1.0 KB", "Başarılı", "/Belgeler"};
    const Json j = vev::to_json(r);
    // dump() without arguments puts no blanks after commas or colons and leaves non-ASCII letters
    // as they are.
    EXPECT_EQ(j.dump(), R"({"timestamp":"2024-01-02 03:04:05","direction":"↑ Yükleme","filename":"a.txt",)"
                        R"("size_str":"1.0 KB","status":"Başarılı","detail":"/Belgeler"})");
    EXPECT_EQ(vev::transfer_record_from_json(j), r);

    // Each copy breaks one rule in an object that was just shown to load, so a refusal can only
    // come from that change.
    Json missing = j;
    missing.erase("detail");
    Json extra = j;
    extra["x"] = "y";
    Json number = j;
    number["size_str"] = 5;
    for (const Json& bad : {missing, extra, number, Json("text")})
        EXPECT_FALSE(vev::transfer_record_from_json(bad).has_value()) << bad.dump();
}

}  // namespace
