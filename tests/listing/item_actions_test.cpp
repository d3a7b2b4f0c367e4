// Item actions: the one request each sends (method, address, body bytes, Content-Type), the texts of
// success and failure, what the drive looks like afterwards, and ids refused before any request.
#include "tests/listing/listing_test_support_p.h"

#include <gmock/gmock.h>

#include <functional>
#include <optional>

namespace {

using ::testing::StartsWith;
using vev::MessageResult;
using vev::OneDriveEngine;
using vev::fake::FakeDriveTree;
using vev::fake::FakeRequest;
using vev::fake::FakeResponse;
using vev_test::Json;
using vev_test::str;

// Runs create, rename, delete and share through the engine and checks both sides of the call: the
// text handed back and the exact request the fake server recorded. ItemActions gives a signed-in
// engine and a small known drive. ItemActionTable builds on it with run_case, which takes an
// ActionCase, rebuilds the drive, works out the expected address, runs the action and then
// compares text, request and drive in that order. The plain ItemActions tests cover what does not
// fit a row, such as planted answers, dropped connections and calls after logout.
const std::string kBadId = "Geçersiz öğe kimliği; istek gönderilmedi.";
const std::string kNoLink = "Paylaşım bağlantısı oluşturulamadı.";

// Fixture with the drive the tests name their paths from; adding or renaming an entry in SetUp
// changes what several expected texts and addresses refer to.
class ItemActions : public vev_test::SignedInOnFake {
protected:
    void SetUp() override
    {
        SignedInOnFake::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so without this test the
        // code below would go on with a server that may not be there.
        if (HasFatalFailure())
            return;
        server->with_drive([](FakeDriveTree& d) {
            d.add_file("/Belgeler/rapor.pdf", "pdf");
            d.add_folder("/Belgeler/2024");
            d.add_folder("/Yeni Klasör");
            d.add_file("/not.txt", "x");
            // Space, '#', '%' and non-ASCII letters in one path, for the row that creates a folder
            // beneath it and checks the encoded address.
            d.add_folder("/Ara #1/%50 İş");
            return 0;
        });
        // Drops whatever the setup sent, so the tests can count requests from zero.
        server->clear_log();
    }
};

// Needed ahead of its definition: ActionCase names the fixture in its function types, and the
// fixture's run_case takes an ActionCase.
class ItemActionTable;

// One row of the table. Ids exist once the drive has been built, so whatever depends on one is a
// function that receives the fixture and is called during the run, not a ready string.
struct ActionCase {
    const char* what;
    std::function<MessageResult(OneDriveEngine&, ItemActionTable&)> run;
    bool ok;
    std::string text;  // exact; "^" + start for a text checked by its beginning
    std::string method;
    // Gives the full expected request target, percent-encoded as it is sent.
    std::function<std::string(ItemActionTable&)> target;
    std::optional<std::string> body;  // nullopt: no body and no Content-Type
    // May be null when the row has nothing to check on the drive; run_case tests for that before
    // calling it.
    std::function<void(ItemActionTable&)> check_drive;
};

// Fixture for the table test. id and has are public so that the row functions can use them through
// a reference to the fixture.
class ItemActionTable : public ItemActions {
public:
    std::string id(const std::string& path) { return id_of(path); }
    bool has(const std::string& path) { return exists(path); }
    // With the tail "/createLink" this gives "/v1.0/me/drive/items/<id>/createLink". The path must
    // exist at the time of the call, because its id is looked up on the drive.
    std::string item_target(const std::string& path, const std::string& tail = "")
    {
        return "/v1.0/me/drive/items/" + id_of(path) + tail;
    }

    // Each case starts from the same drive.
    void run_case(const ActionCase& c)
    {
        SCOPED_TRACE(c.what);
        // HasFailure covers the whole test, not one row. Remembering the earlier state means the
        // drive is dumped for the first failing row and not again for the rows after it.
        const bool failed_before = HasFailure();
        // The framework has already called SetUp once; calling it again undoes what the row before
        // did to the drive. It has to come before the target is worked out, as that looks up ids
        // on the fresh drive.
        SetUp();
        const std::string target = c.target(*this);  // before the action renames or deletes
        const MessageResult result = c.run(*engine, *this);
        EXPECT_EQ(result.ok(), c.ok);
        const std::string text = str(c.ok ? result.value() : result.error());
        // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
        // test; substr(1) then drops the marker.
        if (c.text.rfind("^", 0) == 0)
            EXPECT_THAT(text, StartsWith(c.text.substr(1)));
        else
            EXPECT_EQ(text, c.text);

        const auto sent = graph_requests();
        // Guards the sent[0] reads below. A failure leaves run_case but not the loop that calls
        // it, so the remaining rows still run.
        ASSERT_EQ(sent.size(), 1u) << "one request per action";
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].target, target);
        EXPECT_EQ(sent[0].header("Accept").value_or(""), "application/json");
        if (c.body) {
            EXPECT_EQ(sent[0].body, *c.body);
            EXPECT_EQ(sent[0].header("Content-Type").value_or(""), "application/json");
        } else {
            // An action without a body must also leave out the Content-Type; an empty body with
            // the header would fail here.
            EXPECT_EQ(sent[0].body_size, 0u);
            EXPECT_FALSE(sent[0].header("Content-Type").has_value());
        }
        if (c.check_drive)
            c.check_drive(*this);
        if (!failed_before && HasFailure())
            ADD_FAILURE() << server->dump_drive();
    }
};

QString q(const std::string& s) { return QString::fromStdString(s); }

TEST_F(ItemActionTable, EachActionSendsOneRequestAndAnswersWithItsText)
{
    const ActionCase cases[] = {
        {"create in the root, name trimmed in the body, kept in the message",
         [](OneDriveEngine& e, auto&) { return e.create_folder(q("/"), q("  Proje\u00A0\t")); }, true,
         "'  Proje\u00A0\t' klasörü OneDrive'da oluşturuldu.", "POST",
         [](auto&) { return std::string("/v1.0/me/drive/root/children"); },
         R"({"name": "Proje", "folder": {}, "@microsoft.graph.conflictBehavior": "rename"})",
         [](auto& t) { EXPECT_TRUE(t.has("/Proje")); }},
        {"create in a sub-folder", [](OneDriveEngine& e, auto&) { return e.create_folder(q("/Belgeler/2024"), q("Ocak")); },
         true, "'Ocak' klasörü OneDrive'da oluşturuldu.", "POST",
         [](auto&) { return std::string("/v1.0/me/drive/root:/Belgeler/2024:/children"); },
         R"({"name": "Ocak", "folder": {}, "@microsoft.graph.conflictBehavior": "rename"})",
         [](auto& t) { EXPECT_TRUE(t.has("/Belgeler/2024/Ocak")); }},
        {"a taken name succeeds, the service picks 'Name 1', the message names the asked one",
         [](OneDriveEngine& e, auto&) { return e.create_folder(q("/"), q("yeni klasör")); }, true,
         "'yeni klasör' klasörü OneDrive'da oluşturuldu.", "POST",
         [](auto&) { return std::string("/v1.0/me/drive/root/children"); },
         R"({"name": "yeni klas\u00f6r", "folder": {}, "@microsoft.graph.conflictBehavior": "rename"})",
         [](auto& t) {
             // Names are matched without regard to case, so "yeni klasör" collides with "Yeni
             // Klasör". Both checks together show that the old folder stayed and the new one got
             // the number.
             EXPECT_TRUE(t.has("/Yeni Klasör"));
             EXPECT_TRUE(t.has("/yeni klasör 1"));
         }},
        {"awkward parent and name", [](OneDriveEngine& e, auto&) { return e.create_folder(q("/Ara #1/%50 İş/"), q("İ😀 #%")); },
         true, "'İ😀 #%' klasörü OneDrive'da oluşturuldu.", "POST",
         [](auto&) { return std::string("/v1.0/me/drive/root:/Ara%20%231/%2550%20%C4%B0%C5%9F:/children"); },
         R"({"name": "\u0130\ud83d\ude00 #%", "folder": {}, "@microsoft.graph.conflictBehavior": "rename"})", nullptr},
        {"create under a missing parent", [](OneDriveEngine& e, auto&) { return e.create_folder(q("/Yok"), q("a")); }, false,
         "Graph API Hatası (404): The resource could not be found.", "POST",
         [](auto&) { return std::string("/v1.0/me/drive/root:/Yok:/children"); },
         R"({"name": "a", "folder": {}, "@microsoft.graph.conflictBehavior": "rename"})", nullptr},
        {"create with a blank name: the service's refusal",
         [](OneDriveEngine& e, auto&) { return e.create_folder(q("/"), q("   ")); }, false,
         "Graph API Hatası (400): The provided name is not valid.", "POST",
         [](auto&) { return std::string("/v1.0/me/drive/root/children"); },
         R"({"name": "", "folder": {}, "@microsoft.graph.conflictBehavior": "rename"})", nullptr},

        {"rename, trimmed in the body", [](OneDriveEngine& e, auto& t) { return e.rename_item(q(t.id("/not.txt")), q(" Notlar ş.txt ")); },
         true, "Öğe adı ' Notlar ş.txt ' olarak güncellendi.", "PATCH",
         [](auto& t) { return t.item_target("/not.txt"); }, R"({"name": "Notlar \u015f.txt"})",
         [](auto& t) {
             // The new name must be there and the old one gone, which tells a rename from a copy.
             EXPECT_TRUE(t.has("/Notlar ş.txt"));
             EXPECT_FALSE(t.has("/not.txt"));
         }},
        {"rename to a blank name", [](OneDriveEngine& e, auto& t) { return e.rename_item(q(t.id("/not.txt")), q("\t ")); },
         false, "Graph API Hatası (400): The provided name is not valid.", "PATCH",
         [](auto& t) { return t.item_target("/not.txt"); }, R"({"name": ""})",
         [](auto& t) { EXPECT_TRUE(t.has("/not.txt")); }},
        {"rename onto a taken name", [](OneDriveEngine& e, auto& t) { return e.rename_item(q(t.id("/not.txt")), q("belgeler")); },
         false, "Graph API Hatası (409): The specified item name already exists.", "PATCH",
         [](auto& t) { return t.item_target("/not.txt"); }, R"({"name": "belgeler"})", nullptr},

        {"delete with a name", [](OneDriveEngine& e, auto& t) { return e.delete_item(q(t.id("/Belgeler")), q("Belgeler")); },
         true, "'Belgeler' OneDrive geri dönüşüm kutusuna taşındı.", "DELETE",
         [](auto& t) { return t.item_target("/Belgeler"); }, std::nullopt,
         [](auto& t) {
             // Deleting a folder takes its contents along, so the file inside is checked as well.
             EXPECT_FALSE(t.has("/Belgeler"));
             EXPECT_FALSE(t.has("/Belgeler/rapor.pdf"));
         }},
        {"delete a missing item", [](OneDriveEngine& e, auto&) { return e.delete_item(q("NO!SUCH"), q("x")); }, false,
         "Graph API Hatası (404): The resource could not be found.", "DELETE",
         [](auto&) { return std::string("/v1.0/me/drive/items/NO!SUCH"); }, std::nullopt, nullptr},

        {"share link", [](OneDriveEngine& e, auto& t) { return e.create_share_link(q(t.id("/not.txt"))); }, true,
         "^https://1drv.ms/u/s!FAKE0D0C!", "POST", [](auto& t) { return t.item_target("/not.txt", "/createLink"); },
         R"({"type": "view", "scope": "anonymous"})", nullptr},
        {"share link of a missing item", [](OneDriveEngine& e, auto&) { return e.create_share_link(q("NO!SUCH")); }, false,
         "Graph API Hatası (404): The resource could not be found.", "POST",
         [](auto&) { return std::string("/v1.0/me/drive/items/NO!SUCH/createLink"); },
         R"({"type": "view", "scope": "anonymous"})", nullptr},
    };
    for (const auto& c : cases)
        run_case(c);
}

// The id of a delete without a name: the whole id, quoted.
TEST_F(ItemActions, DeleteWithoutNameQuotesTheId)
{
    // Read before the delete, because afterwards the path no longer leads to an item.
    const std::string id = id_of("/not.txt");
    const auto result = engine->delete_item(QString::fromStdString(id));
    ASSERT_TRUE(result.ok()) << str(result.error());
    EXPECT_EQ(str(result.value()), "'" + id + "' OneDrive geri dönüşüm kutusuna taşındı.");
}

// However the answer lacks a usable address, the caller gets the one text kNoLink. Even a link
// given as plain text in place of an object is not picked up.
TEST_F(ItemActions, ShareAnswersWithoutAnAddressFail)
{
    struct Case {
        const char* what;
        std::optional<Json> answer;  // nullopt: the fake's own createLink without webUrl
    } cases[] = {
        {"the fake's link without webUrl", std::nullopt},
        {"no link member", Json{{"id", "p1"}}},
        {"empty webUrl", Json{{"link", {{"webUrl", ""}}}}},
        {"null link", Json{{"link", nullptr}}},
        {"link not an object", Json{{"link", "https://1drv.ms/x"}}},
        {"webUrl not a text", Json{{"link", {{"webUrl", 5}}}}},
        {"answer without body", Json()},
    };
    const std::string id = id_of("/not.txt");
    const std::string path = "/v1.0/me/drive/items/" + id + "/createLink";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the route of the row before; otherwise the row that relies on the fake's own
        // answer could meet a planted one.
        server->clear_routes();
        // Off for the nullopt row alone. In the other rows the fake's own link would carry an
        // address, so a planted route that did not match would show up as a success and fail the
        // test.
        server->set_share_links_with_web_url(c.answer.has_value());
        if (c.answer) {
            const Json answer = *c.answer;
            // The handler stays with the server after this pass of the loop, so it holds its own
            // copy of the answer.
            server->add_route("POST", path, false, [answer](const FakeRequest&) {
                // A null Json stands for an answer with status 200 and no body at all.
                return answer.is_null() ? FakeResponse::empty(200) : FakeResponse::json(200, answer);
            });
        }
        const auto result = engine->create_share_link(QString::fromStdString(id));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(str(result.error()), kNoLink);
    }
}

// Ids go straight into the address, so characters that could change its meaning are refused, as
// are the already encoded "a%2Fb" and the non-ASCII "ı". The '!' of real ids has to stay allowed,
// as "NO!SUCH" in the table above shows.
TEST_F(ItemActions, UnsafeIdsAreRefusedWithoutARequest)
{
    const char* const ids[] = {"", ".", "..", "../root", "a/b", "a?b", "a#b", "a b", "a%2Fb", "ı", "a\nb", "a:b"};
    for (const char* raw : ids) {
        const QString id = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        server->clear_log();
        // The list is built in full before the first check, so all three actions have run by then
        // and the count after the loop covers them together.
        for (const MessageResult& result : {engine->rename_item(id, QStringLiteral("x")), engine->delete_item(id, QStringLiteral("x")),
                                            engine->create_share_link(id)}) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(str(result.error()), kBadId);
        }
        EXPECT_EQ(server->request_count(), 0u);
    }
}

// A POST is never sent twice: when the connection dies before any answer, libcurl would resend on a
// kept-alive connection, and a second create with conflict "rename" leaves a "Name 1" copy behind.
TEST_F(ItemActions, APostDroppedBeforeAnswerIsNotSentAgain)
{
    ASSERT_TRUE(engine->list_folder(QStringLiteral("/")).ok());  // leaves a kept-alive connection
    vev::fake::FaultRule rule;
    rule.method = "POST";
    rule.path = "/v1.0/";
    // Matches by the start of the path, so the rule does not depend on the exact children address.
    rule.prefix = true;
    // Just the first attempt is dropped. A resend would get through and, since "Yeni Klasör" is
    // already on the drive, leave "Yeni Klasör 1" behind, which the last check on the drive looks
    // for.
    rule.times = 1;
    rule.fault = vev::fake::FakeFault::dropped();
    server->add_fault(rule);
    server->clear_log();

    const MessageResult result = engine->create_folder(QStringLiteral("/"), QStringLiteral("Yeni Klasör"));

    EXPECT_FALSE(result.ok());
    std::size_t posts = 0;
    // The comparison adds 1 for a POST and 0 for anything else.
    for (const auto& r : server->requests())
        posts += r.method == "POST";
    EXPECT_EQ(posts, 1u);
    EXPECT_FALSE(exists("/Yeni Klasör 1")) << server->dump_drive();

    // Everything else still reuses its connection: two listings, one connection.
    server->clear_log();
    ASSERT_TRUE(engine->list_folder(QStringLiteral("/")).ok());
    ASSERT_TRUE(engine->list_folder(QStringLiteral("/Belgeler")).ok());
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].connection_id, sent[1].connection_id);
}

// A body that is not JSON is quoted as it came behind "HTTP Hatası", whereas the service's JSON
// errors in the table above read "Graph API Hatası". The rule sets no count, as all four actions
// must run into it.
TEST_F(ItemActions, FailuresOfTheRequestPassUnchanged)
{
    const std::string id = id_of("/not.txt");
    vev::fake::FaultRule rule;
    rule.path = "/v1.0/";
    rule.prefix = true;
    rule.fault = vev::fake::FakeFault::raw(503, "<html>bakımda</html>", "text/html");
    server->add_fault(rule);
    const QString qid = QString::fromStdString(id);
    for (const MessageResult& result : {engine->create_folder(QStringLiteral("/"), QStringLiteral("a")),
                                        engine->rename_item(qid, QStringLiteral("b")), engine->delete_item(qid),
                                        engine->create_share_link(qid)}) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(str(result.error()), "HTTP Hatası (503): <html>bakımda</html>");
    }

    // The 503 rule still stands, so a request that did go out would bring back that text and not
    // the signed-out one.
    engine->logout();
    server->clear_log();
    for (const MessageResult& result : {engine->create_folder(QStringLiteral("/"), QStringLiteral("a")),
                                        engine->rename_item(qid, QStringLiteral("b")), engine->delete_item(qid),
                                        engine->create_share_link(qid)}) {
        ASSERT_FALSE(result.ok());
        EXPECT_THAT(str(result.error()), StartsWith("Oturum açılmamış."));
    }
    EXPECT_EQ(server->request_count(), 0u);
}

}  // namespace
