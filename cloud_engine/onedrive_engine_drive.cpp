// Folder listing, item actions (create, rename, delete, share) and the account read-out.
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/json_body_writer.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/drive/cloud_item_sort.h"
#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/drive_page_reader.h"
#include "cloud_engine/drive/format_size.h"
#include "cloud_engine/drive/remote_path.h"
#include "cloud_engine/net/url_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vev {

namespace {

using Json = OneDriveEngine::Json;

const char* const kChildrenQuery = "/children?$top=500&$expand=thumbnails";
const char* const kItemsPrefix = "/me/drive/items/";

const char* const kBadItemId = "Geçersiz öğe kimliği; istek gönderilmedi.";
const char* const kRepeatedLink = "Ağ Bağlantı Hatası: Sunucu aynı sayfa bağlantısını yineledi; listeleme durduruldu.";
const char* const kTooManyPages =
    "Ağ Bağlantı Hatası: Klasör listesi sayfa sınırını aştı; sunucu bitmeyen sayfa bağlantıları gönderiyor.";
// Graph pages 200 items: a million items fit well below it; a server that never stops paging does not.
constexpr std::size_t kMaxListingPages = 5000;
const char* const kForeignLink =
    "Ağ Bağlantı Hatası: Sonraki sayfa adresi Microsoft Graph kökünün dışında; istek gönderilmedi.";
const char* const kNoShareLink = "Paylaşım bağlantısı oluşturulamadı.";
const char* const kDefaultDisplayName = "Microsoft OneDrive Kullanıcısı";
const char* const kDefaultEmail = "Onaylı Hesap";

const OneDriveEngine::HeaderList& json_content()
{
    static const OneDriveEngine::HeaderList headers = {{"Content-Type", "application/json"}};
    return headers;
}

// The member, or nullptr when absent or null.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A present, non-empty text member.
std::optional<std::string> filled_text(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return value->get<std::string>();
}

// A quota byte count as an integer, a fraction cut toward zero; a whole number written as text counts
// too. Anything else (null, other text, objects) cannot be a count.
std::int64_t quota_count(const Json& quota, const char* key, std::int64_t absent)
{
    const auto it = quota.find(key);
    if (it == quota.end())
        return absent;
    const Json& v = *it;
    const auto unreadable = [key]() -> std::int64_t {
        throw InvalidValueError(std::string("Kota değeri tamsayı olarak okunamadı: ") + key);
    };
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(INT64_MAX) ? unreadable() : std::int64_t(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double t = std::trunc(v.get<double>());
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
            return unreadable();
        return std::int64_t(t);
    }
    if (v.is_string()) {
        const QString text = QString::fromStdString(v.get<std::string>()).trimmed();
        std::string digits = text.toStdString();
        std::string_view view(digits);
        if (view.size() > 1 && view.front() == '+' && view[1] != '-')
            view.remove_prefix(1);
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
        if (!view.empty() && ec == std::errc() && ptr == view.data() + view.size())
            return value;
    }
    return unreadable();
}

// used / total as a percentage with one decimal, a true tie going to the even digit.
double used_percent(std::int64_t used, std::int64_t total)
{
    if (total <= 0)
        return 0.0;
    const double pct = static_cast<double>(used) / static_cast<double>(total) * 100.0;
    if (!std::isfinite(pct))
        return pct;
    // to_chars rounds the exact binary value; reading the text back gives the nearest double.
    const std::string text = format_fixed(pct, 1);
    double rounded = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

QString item_endpoint(const QString& item_id)
{
    return QLatin1String(kItemsPrefix) + item_id;
}

}  // namespace

QString OneDriveEngine::_encode_remote_path(const QString& remote_path)
{
    return encode_remote_path(remote_path);
}

CloudItem OneDriveEngine::_parse_drive_item(const Json& item, const QString& parent_path)
{
    return parse_drive_item(item, parent_path);
}

Result<std::vector<CloudItem>> OneDriveEngine::list_folder(const QString& remote_path)
{
    using ListResult = Result<std::vector<CloudItem>>;
    const std::string graph_base = GRAPH_BASE_URL().toStdString();

    QString endpoint = _encode_remote_path(remote_path) + QLatin1String(kChildrenQuery);
    // Every address asked for so far: a server that hands one back again would page forever.
    std::unordered_set<std::string> asked{graph_base + endpoint.toStdString()};
    // The link is followed with the bearer token, so it must be a whole address on Graph's origin.
    const auto link_error = [&](const QString& link, const std::string& bytes) -> const char* {
        if (!link.startsWith(QLatin1String("http")) || !same_origin(bytes, graph_base))
            return kForeignLink;
        if (asked.count(bytes))
            return kRepeatedLink;
        if (asked.size() + 1 > kMaxListingPages)
            return kTooManyPages;
        return nullptr;
    };
    std::vector<CloudItem> items;

    Result<std::string> answer = _graph_get_text(endpoint);
    while (true) {
        if (!answer.ok())
            return ListResult::failure(answer.error());
        // The next page is asked for while this one is read on a thread of its own, when the link read
        // ahead of the page may be followed; the page itself still decides. A page that turns out
        // unreadable or wrong ends the listing as it would have, and the page fetched ahead is dropped.
        const QString guess = peek_next_link(answer.value());
        const std::string guess_bytes = guess.toStdString();
        const bool ahead = !guess.isEmpty() && !link_error(guess, guess_bytes);
        std::vector<CloudItem> page_items;
        // Without a link to follow, the page is read here, when it is asked for.
        std::future<DrivePage> reading =
            std::async(ahead ? std::launch::async : std::launch::deferred,
                       [body = std::move(answer.value()), &remote_path, &page_items] {
                           return read_drive_page(body, remote_path, page_items);
                       });
        std::optional<Result<std::string>> fetched_ahead;
        if (ahead)
            fetched_ahead = _graph_get_text(guess);
        const DrivePage page = reading.get();
        if (!page.readable)
            return ListResult::failure(unreadable_answer_text());
        items.insert(items.end(), std::make_move_iterator(page_items.begin()), std::make_move_iterator(page_items.end()));
        const QString& next = page.next_link;
        if (next.isEmpty())
            break;
        const std::string link = next.toStdString();
        if (const char* error = link_error(next, link))
            return ListResult::failure(QString::fromUtf8(error));
        asked.insert(link);
        answer = fetched_ahead && link == guess_bytes ? std::move(*fetched_ahead) : _graph_get_text(next);
    }

    sort_cloud_items(items);
    return ListResult::success(std::move(items));
}

MessageResult OneDriveEngine::create_folder(const QString& parent_path, const QString& folder_name)
{
    Json body = Json::object();
    body["name"] = folder_name.trimmed().toStdString();
    body["folder"] = Json::object();
    body["@microsoft.graph.conflictBehavior"] = "rename";
    const QString endpoint = _encode_remote_path(parent_path) + QStringLiteral("/children");
    const Result<Json> answer = _graph_request(QStringLiteral("POST"), endpoint, write_json_body(body), json_content());
    if (!answer.ok())
        return MessageResult::failure(answer.error());
    // A taken name makes the service pick another; the message keeps the one that was asked for.
    return MessageResult::success(QStringLiteral("'") + folder_name + QStringLiteral("' klasörü OneDrive'da oluşturuldu."));
}

MessageResult OneDriveEngine::rename_item(const QString& item_id, const QString& new_name)
{
    if (!is_safe_item_id(item_id))
        return MessageResult::failure(QString::fromUtf8(kBadItemId));
    Json body = Json::object();
    body["name"] = new_name.trimmed().toStdString();
    const Result<Json> answer =
        _graph_request(QStringLiteral("PATCH"), item_endpoint(item_id), write_json_body(body), json_content());
    if (!answer.ok())
        return MessageResult::failure(answer.error());
    return MessageResult::success(QStringLiteral("Öğe adı '") + new_name + QStringLiteral("' olarak güncellendi."));
}

MessageResult OneDriveEngine::delete_item(const QString& item_id, const QString& item_name)
{
    if (!is_safe_item_id(item_id))
        return MessageResult::failure(QString::fromUtf8(kBadItemId));
    const Result<Json> answer = _graph_request(QStringLiteral("DELETE"), item_endpoint(item_id));
    if (!answer.ok())
        return MessageResult::failure(answer.error());
    const QString shown = item_name.isEmpty() ? item_id : item_name;
    return MessageResult::success(QStringLiteral("'") + shown +
                                  QStringLiteral("' OneDrive geri dönüşüm kutusuna taşındı."));
}

MessageResult OneDriveEngine::create_share_link(const QString& item_id)
{
    if (!is_safe_item_id(item_id))
        return MessageResult::failure(QString::fromUtf8(kBadItemId));
    Json body = Json::object();
    body["type"] = "view";
    body["scope"] = "anonymous";
    const Result<Json> answer = _graph_request(QStringLiteral("POST"), item_endpoint(item_id) + QStringLiteral("/createLink"),
                                               write_json_body(body), json_content());
    if (!answer.ok())
        return MessageResult::failure(answer.error());
    // A link of any other shape is no link at all.
    const Json* link = member(answer.value(), "link");
    const std::optional<std::string> web_url = link ? filled_text(*link, "webUrl") : std::nullopt;
    if (!web_url)
        return MessageResult::failure(QString::fromUtf8(kNoShareLink));
    return MessageResult::success(QString::fromStdString(*web_url));
}

Result<OneDriveEngine::Json> OneDriveEngine::get_account_and_quota()
{
    const Result<Json> answer = _graph_request(QStringLiteral("GET"), QStringLiteral("/me/drive"));
    if (!answer.ok())
        return Result<Json>::failure(answer.error());

    static const Json empty = Json::object();
    const Json& drive = answer.value().is_object() ? answer.value() : empty;
    const Json* owner = member(drive, "owner");
    const Json* user_member = owner && owner->is_object() ? member(*owner, "user") : nullptr;
    const Json& user = user_member && user_member->is_object() ? *user_member : empty;
    const Json* quota_member = member(drive, "quota");
    const Json& quota = quota_member && quota_member->is_object() ? *quota_member : empty;

    const std::int64_t total_b = quota_count(quota, "total", 0);
    const std::int64_t used_b = quota_count(quota, "used", 0);
    std::int64_t unused = 0;
    if (__builtin_sub_overflow(total_b, used_b, &unused))
        unused = used_b < 0 ? INT64_MAX : 0;
    const std::int64_t rem_b = quota_count(quota, "remaining", std::max<std::int64_t>(0, unused));
    const std::int64_t del_b = quota_count(quota, "deleted", 0);

    std::string email = kDefaultEmail;
    for (const char* key : {"email", "userPrincipalName", "id"}) {
        if (auto value = filled_text(user, key)) {
            email = std::move(*value);
            break;
        }
    }
    const Json* drive_type = member(drive, "driveType");

    Json account = Json::object();
    account["display_name"] = filled_text(user, "displayName").value_or(kDefaultDisplayName);
    account["email"] = email;
    account["drive_type"] = drive_type && drive_type->is_string() ? drive_type->get<std::string>() : std::string("personal");
    account["total_human"] = format_size(static_cast<double>(total_b)).toStdString();
    account["used_human"] = format_size(static_cast<double>(used_b)).toStdString();
    account["remaining_human"] = format_size(static_cast<double>(rem_b)).toStdString();
    account["deleted_human"] = format_size(static_cast<double>(del_b)).toStdString();
    account["used_percent"] = used_percent(used_b, total_b);
    return Result<Json>::success(std::move(account));
}

}  // namespace vev
