/*
 * Turns lsblk's JSON tree into a flat, sorted list of disk records. The parser hands
 * "blockdevices" to a recursive walk, which passes model and transport from a disk down to its
 * partitions and appends matching mounts to one shared vector. Small helpers decide whether a
 * member counts as set and how it reads as text. A wrong shape throws out of the whole recursion,
 * and the vector, which lives outside the try block, keeps the records added so far.
 */
#include "bridge_engine/disks/lsblk_reader.h"

#include "cloud_engine/core/number_format.h"
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/drive/cloud_item_sort.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace vev {

namespace {

using Json = nlohmann::ordered_json;

// The walk stops at the first element of the wrong shape.
struct BadDevice : std::runtime_error {
    BadDevice() : std::runtime_error("lsblk") {}
};

const QString& placeholder()
{
    static const QString dash = QStringLiteral("—");
    return dash;
}

// Null when the key is missing. The pointer leads into the parsed document and is valid only while
// that lives.
const Json* member(const Json& device, const char* key)
{
    const auto it = device.find(key);
    return it == device.end() ? nullptr : &*it;
}

// Present and true, a non-zero number, a non-empty text, array or object.
bool counts_as_set(const Json* v)
{
    if (!v)
        return false;
    switch (v->type()) {
    case Json::value_t::boolean:
        return v->get<bool>();
    case Json::value_t::number_integer:
        return v->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return v->get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return v->get<double>() != 0.0;
    case Json::value_t::string:
        return !v->get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !v->empty();
    default:
        return false;
    }
}

// Numbers go through the shared formatters. Other kinds, such as true or an array, come out as
// their JSON text.
QString as_text(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        return format_integer_q(v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return format_unsigned_q(v.get<std::uint64_t>());
    case Json::value_t::number_float:
        return format_double_q(v.get<double>());
    default:
        return QString::fromStdString(v.dump());
    }
}

// A member that must be a text when it counts as set; the empty text when it does not.
QString set_text(const Json& device, const char* key)
{
    const Json* v = member(device, key);
    if (!counts_as_set(v))
        return {};
    // Null, false, 0 and "" have already been read as empty above; a set value of another kind,
    // such as 7, ends the walk.
    if (!v->is_string())
        throw BadDevice();
    return as_text(*v);
}

// More lenient than set_text: a number is shown as text instead of ending the walk, and a null, a
// numeric 0 or an empty text becomes the dash.
QString shown_or_dash(const Json& device, const char* key)
{
    const Json* v = member(device, key);
    return counts_as_set(v) ? as_text(*v) : placeholder();
}

bool is_external_mount(const QString& mountpoint)
{
    for (const char* prefix : {"/media", "/mnt", "/run/media"})
        if (mountpoint.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// Depth first, each device before its children. Throws BadDevice for a wrong shape, which also
// leaves the calls for the levels above.
void walk(const Json& devs, const QString& parent_model, const QString& parent_tran,
          std::vector<ExternalDiskInfo>& found)
{
    if (!devs.is_array())
        throw BadDevice();
    for (const Json& d : devs) {
        if (!d.is_object())
            throw BadDevice();
        QString model = set_text(d, "model");
        if (model.isEmpty())
            model = parent_model;
        model = model.trimmed();
        QString tran = set_text(d, "tran");
        if (tran.isEmpty())
            tran = parent_tran;
        tran = tran.trimmed();
        const QString mountpoint = set_text(d, "mountpoint");
        // `tran` may be inherited here: a partition without its own transport under a disk with
        // "usb" counts as removable.
        const bool removable = counts_as_set(member(d, "rm")) || counts_as_set(member(d, "hotplug")) ||
                               tran == QLatin1String("usb");

        const bool listed_mount = !mountpoint.isEmpty() && mountpoint != QLatin1String("/boot") &&
                                  mountpoint != QLatin1String("/boot/efi") && mountpoint != QLatin1String("[SWAP]");
        if (listed_mount) {
            const bool external = removable || is_external_mount(mountpoint);
            const bool system_disk = mountpoint == QLatin1String("/");
            // The root file system is listed even on a fixed disk. Mounted from a USB disk, it is
            // external as well.
            if (external || system_disk) {
                const Json* name = member(d, "name");
                // The volume's own label wins. Without one, "/media/user/STICK" gives "STICK", the
                // part after the last slash.
                QString label;
                if (counts_as_set(member(d, "label")))
                    label = as_text(*member(d, "label"));
                else if (system_disk)
                    label = QStringLiteral("Sistem Diski");
                else
                    label = mountpoint.mid(mountpoint.lastIndexOf(QLatin1Char('/')) + 1);
                // The last value is `external`, not `removable`, so a fixed disk mounted under
                // /mnt is reported as external too.
                found.push_back(ExternalDiskInfo{
                    name && !name->is_null() ? as_text(*name) : QString(),
                    label,
                    !model.isEmpty() ? model
                                     : (external ? QStringLiteral("USB / Harici Disk") : QStringLiteral("Yerel Disk")),
                    shown_or_dash(d, "size"),
                    shown_or_dash(d, "fsavail"),
                    shown_or_dash(d, "fsuse%"),
                    mountpoint,
                    !tran.isEmpty() ? tran.toUpper() : (external ? QStringLiteral("USB") : QStringLiteral("NVMe/SATA")),
                    external,
                });
            }
        }

        // Children inherit the values found here, never the placeholders above.
        const Json* children = member(d, "children");
        // A null or empty "children" is passed over; a set value that is not an array throws in
        // the nested call.
        if (counts_as_set(children))
            walk(*children, model, tran, found);
    }
}

}  // namespace

std::vector<ExternalDiskInfo> parse_lsblk_output(std::string_view bytes)
{
    std::vector<ExternalDiskInfo> found;
    try {
        const std::optional<Json> doc = parse_json_strict(bytes);
        if (doc && doc->is_object()) {
            const auto it = doc->find("blockdevices");
            if (it != doc->end())
                walk(*it, QString(), QString(), found);
        }
    } catch (const BadDevice&) {
        // What was found before the bad element stays.
    } catch (const Json::exception&) {
    }
    // Runs after both handlers, so a list cut short is sorted as well. With "/" on a fixed disk,
    // "/media/b" and "/mnt/a" come before it. Records equal in both keys keep the order of the
    // walk.
    std::stable_sort(found.begin(), found.end(), [](const ExternalDiskInfo& a, const ExternalDiskInfo& b) {
        if (a.is_removable != b.is_removable)
            return a.is_removable;
        return code_point_less(a.mountpoint, b.mountpoint);
    });
    return found;
}

}  // namespace vev
