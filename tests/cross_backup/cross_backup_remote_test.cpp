/*
 * Runs cross backups between the Graph fake and Google Drive or SSH targets and checks the summary
 * text, what the target received and what stays on the local disk. A test first fills the source
 * side, then starts the run through the fixture, then reads the fakes' request logs. The outcome
 * depends on the counts: a run that moved at least one file is ok even with errors, while a run
 * that moved none is a failure carrying the same kind of summary. After each run the per-file
 * temporary folders must be gone, also when the run ends by an exception.
 */
#include "tests/cross_backup/cross_backup_test_support_p.h"

namespace vev_test {
namespace {

const QString TO_TARGET = QStringLiteral("onedrive_to_target");
const QString TO_ONEDRIVE = QStringLiteral("target_to_onedrive");

// Filters the fake's whole log, which also holds other calls, down to uploads. The log grows until
// the fixture resets it, so a second run in one test adds to the earlier uploads; the returned
// copy does not change with it.
std::vector<vev::fake::FakeRequest> google_uploads()
{
    std::vector<vev::fake::FakeRequest> out;
    for (const auto& r : google_fake().requests())
        if (r.path == "/upload/drive/v3/files")
            out.push_back(r);
    return out;
}

TEST_F(CrossBackupOnFake, OneDriveToGoogleDriveUploadsEveryFileWhateverTheSubFolder)
{
    remote_file("/Foto/a.jpg", "jpeg-bytes");
    remote_file("/Foto/not.txt", "metin");
    const auto res = run(target(QStringLiteral("google_drive"), QStringLiteral("GD")), QStringLiteral("/Foto"),
                         QStringLiteral("/bir/alt/klasor"), TO_TARGET);
    ASSERT_TRUE(res.ok()) << res.error().toStdString();
    EXPECT_EQ(res.value(), QStringLiteral("OneDrive ('/Foto') ➔ GD çapraz yedekleme tamamlandı: 2 dosya aktarıldı (0 hata)."));
    const auto sent = google_uploads();
    ASSERT_EQ(sent.size(), 2u);
    // The upload is one multipart body: the name sits in a JSON part and the bytes follow a blank
    // line in the next part. Index 0 also fixes the order, a.jpg before not.txt.
    EXPECT_NE(sent[0].body.find("{\"name\": \"a.jpg\"}"), std::string::npos);
    EXPECT_NE(sent[0].body.find("\r\n\r\njpeg-bytes\r\n"), std::string::npos);
    // The sub-folder "/bir/alt/klasor" must leave no trace in the upload.
    EXPECT_EQ(sent[0].body.find("klasor"), std::string::npos);
    EXPECT_EQ(leftover_step_folders(), 0);

    // One refused upload: partial.
    google_fake().set_upload_handler([](const vev::fake::FakeRequest& r) {
        // Files are told apart by the name inside the body, since the upload path is the same for
        // both. Here a.jpg gets 200 and not.txt gets 403, hence 1 moved and 1 error.
        return r.body.find("not.txt") != std::string::npos ? vev::fake::FakeResponse::text(403, "hayır")
                                                            : vev::fake::FakeResponse::json(200, nlohmann::ordered_json::object());
    });
    const auto partial = run(target(QStringLiteral("google_drive"), QStringLiteral("GD")), QStringLiteral("/Foto"),
                             QStringLiteral("/"), TO_TARGET);
    ASSERT_TRUE(partial.ok());
    EXPECT_TRUE(partial.value().endsWith(QStringLiteral("1 dosya aktarıldı (1 hata).")));
    EXPECT_EQ(newest_record()[3], "Kısmi");
    EXPECT_EQ(leftover_step_folders(), 0);
}

TEST_F(CrossBackupOnFake, TargetsWithoutADownloadCountEveryFileAsAnErrorButMakeTheFolder)
{
    google_fake().set_listing_answer(vev::fake::FakeResponse::json(
        200, nlohmann::ordered_json{{"files", nlohmann::ordered_json::array(
                                                  {{{"id", "1"}, {"name", "a.txt"}, {"mimeType", "text/plain"}, {"size", "3"}},
                                                   {{"id", "2"}, {"name", "b.txt"}, {"mimeType", "text/plain"}, {"size", "3"}}})}}));
    const auto res = run(target(QStringLiteral("google_drive"), QStringLiteral("GD")), QStringLiteral("/Gelen"),
                         QStringLiteral("/"), TO_ONEDRIVE);
    ASSERT_FALSE(res.ok());
    EXPECT_EQ(res.error(), QStringLiteral("GD ➔ OneDrive ('/Gelen') çapraz yedekleme tamamlandı: 0 dosya aktarıldı (2 hata)."));
    // Progress is reported per file even when the file then fails: two listed files give two
    // calls.
    EXPECT_EQ(progress.size(), 2u);
    // The OneDrive folder is made although no file reaches it, so a failed run can leave an empty
    // folder.
    EXPECT_TRUE(server->with_drive([](vev::fake::FakeDriveTree& d) { return d.find_by_path("/Gelen") != nullptr; }));
    EXPECT_TRUE(remote_files("/Gelen").empty());
    EXPECT_EQ(leftover_step_folders(), 0);
}

TEST_F(CrossBackupOnFake, OneDriveToAnSshTargetDownloadsThenCountsEachFileAsAnError)
{
    remote_file("/Kaynak/a.txt", "1");
    remote_file("/Kaynak/b.txt", "2");
    server->clear_log();
    const auto res = run(target(QStringLiteral("sftp"), QStringLiteral("Sunucu")), QStringLiteral("/Kaynak"),
                         QStringLiteral("/"), TO_TARGET);
    ASSERT_FALSE(res.ok());
    EXPECT_EQ(res.error(), QStringLiteral("OneDrive ('/Kaynak') ➔ Sunucu çapraz yedekleme tamamlandı: 0 dosya aktarıldı (2 hata)."));
    EXPECT_EQ(leftover_step_folders(), 0);
}

TEST_F(CrossBackupOnFake, AnErrorThatEndsTheRunLeavesNoTemporaryFolder)
{
    remote_file("/Kaynak/a.txt", "1");
    remote_file("/Kaynak/b.txt", "2");
    int calls = 0;
    EXPECT_THROW(bridge->run_cross_backup(target(QStringLiteral("google_drive")), QStringLiteral("/Kaynak"), QStringLiteral("/"),
                                          TO_TARGET,
                                          [&calls](int, const QString&) {
                                              // The second report throws while only one upload has
                                              // been logged, which fixes the order: a file is
                                              // reported before it is uploaded.
                                              if (++calls == 2)
                                                  throw std::runtime_error("durduruldu");
                                          }),
                 std::runtime_error);
    EXPECT_EQ(leftover_step_folders(), 0);
    EXPECT_EQ(google_uploads().size(), 1u);
}

}  // namespace
}  // namespace vev_test
