// Account and quota read-out: the account object for drive resources with and without owner and
// quota members, the percentage's rounding, and the failure forms.
#include "tests/listing/listing_test_support_p.h"

#include "cloud_engine/core/engine_error.h"

#include <gmock/gmock.h>

namespace {

using ::testing::StartsWith;
using vev_test::Json;
using vev_test::str;

// Checks how the engine turns one drive resource into the account object, against the fake server.
// The main test walks a table: it plants a drive, asks the engine, and compares both the resulting
// object and the single request that was sent. Wanted objects are built by account(), with kNoName
// and kNoMail where the owner gives nothing usable. The other tests cover the two ways a call goes
// wrong: an exception for counts that cannot be read, and a failed result for a request that was
// refused or not sent at all.
class AccountQuota : public vev_test::SignedInOnFake {};

// The sizes are spelled out by hand in the rows, while pct goes in as a double, so that it prints
// as 20.0 and not 20 when the dumps are compared.
Json account(std::string name, std::string email, std::string type, std::string total, std::string used,
             std::string remaining, std::string deleted, double pct)
{
    Json a = Json::object();
    a["display_name"] = name;
    a["email"] = email;
    a["drive_type"] = type;
    a["total_human"] = total;
    a["used_human"] = used;
    a["remaining_human"] = remaining;
    a["deleted_human"] = deleted;
    a["used_percent"] = pct;
    return a;
}

// Expected when displayName is missing, empty or null. kNoMail is the last resort, once email,
// userPrincipalName and id give nothing.
const char* const kNoName = "Microsoft OneDrive Kullanıcısı";
const char* const kNoMail = "Onaylı Hesap";

TEST_F(AccountQuota, DriveResourcesBecomeTheAccountObject)
{
    const Json user = Json{{"displayName", "Ayşe Yılmaz"}, {"email", "ayse@example.com"}, {"id", "u1"}};
    // 1 of 16 is 6.25 % and 3 of 400 is 0.75 %. Both values are exact in binary, so they are true
    // ties, and rounding to one decimal goes to the even digit: 6.2 and 0.8. Using 150 of 100
    // gives 150.0 %, without a cap, while the remaining size stops at 0 B.
    struct Case {
        const char* what;
        std::optional<Json> drive;  // nullopt: the fake's built-in drive
        Json want;
    } cases[] = {
        {"the fake's drive", std::nullopt,
         account("Deneme Kullanıcı", "fake0user", "personal", "5.00 GB", "1.00 GB", "4.00 GB", "0 B", 20.0)},
        {"no remaining: total minus used",
         Json{{"driveType", "business"}, {"owner", {{"user", user}}}, {"quota", {{"total", 1000}, {"used", 333}}}},
         account("Ayşe Yılmaz", "ayse@example.com", "business", "1000 B", "333 B", "667 B", "0 B", 33.3)},
        {"1 of 16 is a tie that goes to the even digit", Json{{"quota", {{"total", 16}, {"used", 1}, {"remaining", 15}}}},
         account(kNoName, kNoMail, "personal", "16 B", "1 B", "15 B", "0 B", 6.2)},
        {"3 of 400 rounds up to the even digit", Json{{"quota", {{"total", 400}, {"used", 3}, {"deleted", 2048}}}},
         account(kNoName, kNoMail, "personal", "400 B", "3 B", "397 B", "2.0 KB", 0.8)},
        {"no quota at all", Json{{"driveType", "personal"}}, account(kNoName, kNoMail, "personal", "0 B", "0 B", "0 B", "0 B", 0.0)},
        {"quota not an object", Json{{"quota", "yok"}}, account(kNoName, kNoMail, "personal", "0 B", "0 B", "0 B", "0 B", 0.0)},
        {"total 0 whatever is used", Json{{"quota", {{"total", 0}, {"used", 50}}}},
         account(kNoName, kNoMail, "personal", "0 B", "50 B", "0 B", "0 B", 0.0)},
        {"more used than total leaves nothing remaining", Json{{"quota", {{"total", 100}, {"used", 150}}}},
         account(kNoName, kNoMail, "personal", "100 B", "150 B", "0 B", "0 B", 150.0)},
        {"fractional and textual counts", Json{{"quota", {{"total", 2048.9}, {"used", "1024"}, {"remaining", 1024.5}}}},
         account(kNoName, kNoMail, "personal", "2.0 KB", "1.0 KB", "1.0 KB", "0 B", 50.0)},
        {"an owner that is a group", Json{{"owner", {{"group", {{"displayName", "Ekip"}}}}}},
         account(kNoName, kNoMail, "personal", "0 B", "0 B", "0 B", "0 B", 0.0)},
        {"owner not an object", Json{{"owner", "kimse"}}, account(kNoName, kNoMail, "personal", "0 B", "0 B", "0 B", "0 B", 0.0)},
        {"user with the id only", Json{{"owner", {{"user", {{"displayName", ""}, {"email", ""}, {"id", "u-42"}}}}}},
         account(kNoName, "u-42", "personal", "0 B", "0 B", "0 B", "0 B", 0.0)},
        {"principal name before id",
         Json{{"owner", {{"user", {{"displayName", nullptr}, {"userPrincipalName", "ayse@kurum.tr"}, {"id", "u"}}}}}},
         account(kNoName, "ayse@kurum.tr", "personal", "0 B", "0 B", "0 B", "0 B", 0.0)},
        {"a drive that is no object", Json::array({1, 2}), account(kNoName, kNoMail, "personal", "0 B", "0 B", "0 B", "0 B", 0.0)},
        {"large drive", Json{{"quota", {{"total", 1099511627776LL}, {"used", 274877906944LL}}}},
         account(kNoName, kNoMail, "personal", "1.00 TB", "256.00 GB", "768.00 GB", "0 B", 25.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->set_drive_resource(c.drive);
        // Leaves just this row's call in the log, so the count below is about it alone.
        server->clear_log();
        const auto result = engine->get_account_and_quota();
        ASSERT_TRUE(result.ok()) << str(result.error());
        EXPECT_EQ(result.value().dump(), c.want.dump());
        const auto sent = graph_requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_EQ(sent[0].target, "/v1.0/me/drive");
    }
}

TEST_F(AccountQuota, CountsThatAreNoNumbersFailTheCall)
{
    // "12.5" is refused as text, although the table above takes the number 1024.5 and the text
    // "1024". These inputs come out as an exception, not as a failed result.
    for (const Json& bad : {Json(nullptr), Json("çok"), Json("12.5"), Json::object(), Json::array()}) {
        SCOPED_TRACE(bad.dump());
        server->set_drive_resource(Json{{"quota", {{"total", 10}, {"used", bad}}}});
        EXPECT_THROW(engine->get_account_and_quota(), vev::InvalidValueError);
    }
}

TEST_F(AccountQuota, FailuresCarryTheRequestText)
{
    vev::fake::FaultRule rule;
    rule.path = "/v1.0/me/drive";
    // The fault covers one request, so a silent second try would succeed and break the check
    // below: the 401 has to come straight back.
    rule.times = 1;
    rule.fault = vev::fake::FakeFault::http(401);
    server->add_fault(rule);
    auto result = engine->get_account_and_quota();
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(str(result.error()), StartsWith("Graph API Hatası (401): "));

    engine->logout();
    server->clear_log();
    result = engine->get_account_and_quota();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(str(result.error()),
              "Oturum açılmamış. Lütfen 'Hesap & Bağlantı' sekmesinden Microsoft OneDrive hesabınızı bağlayın.");
    // The refusal comes before the network: the fake saw no request of any kind since the log was
    // cleared.
    EXPECT_EQ(server->request_count(), 0u);
}

}  // namespace
