/*
 * Looks a OneDrive folder up by its path and posts a create request to its parent only when the
 * lookup fails with a 404.
 */
#include "cloud_engine/upload/remote_folder.h"

#include "cloud_engine/core/json_body_writer.h"
#include "cloud_engine/drive/remote_path.h"
#include "cloud_engine/onedrive_engine.h"

namespace vev {

namespace {

// Failures arrive as text, so the status is recognised by the message prefix; if either wording
// changes, a 404 is no longer seen and no folder is made.
bool is_not_found(const QString& failure)
{
    return failure.startsWith(QStringLiteral("Graph API Hatası (404)")) ||
           failure.startsWith(QStringLiteral("HTTP Hatası (404)"));
}

} // namespace

void ensure_remote_folder(OneDriveEngine& engine, const QString& parent_path, const QString& folder_path,
                          const QString& name)
{
    using Json = OneDriveEngine::Json;
    const Result<Json> found = engine._graph_request(QStringLiteral("GET"), encode_remote_path(folder_path));
    // Another failure, such as a lost connection, does not show that the folder is missing, so
    // nothing is created.
    if (found.ok() || !is_not_found(found.error()))
        return;
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["folder"] = Json::object();
    body["@microsoft.graph.conflictBehavior"] = "fail";
    engine._graph_request(QStringLiteral("POST"), encode_remote_path(parent_path) + QStringLiteral("/children"),
                          write_json_body(body), {{"Content-Type", "application/json"}});
}

} // namespace vev
