/*
 * Finds a OneDrive token in an rclone configuration without loading the file whole.
 * scan_rclone_config cuts the byte stream into lines and hands them to SectionScan, which collects
 * type and token per section and decides only at the next header or the end of input. The first
 * section that qualifies stops the scan.
 */
#include "cloud_engine/signin/rclone_config.h"

#include "cloud_engine/signin/signin_text.h"

#include <QIODevice>

#include <string>

namespace vev {

namespace {

// A OneDrive token line is a few kilobytes; anything far beyond is not one.
constexpr std::size_t kMaxLineBytes = 1024 * 1024;

class SectionScan {
public:
    // Returns true once a token is decided.
    bool line(const QString& raw)
    {
        const QString text = raw.trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            if (finish_section())
                return true;
            in_section_ = true;
            return false;
        }
        if (!in_section_)
            return false;
        const int eq = text.indexOf(QLatin1Char('='));
        if (eq < 0)
            return false;
        // A later type line replaces an earlier one, while the first fitting token line is kept.
        if (text.left(eq).trimmed() == QLatin1String("type"))
            is_onedrive_ = text.mid(eq + 1).trimmed() == QLatin1String("onedrive");
        if (!candidate_ && text.startsWith(QLatin1String("token"))) {
            const QString value = text.mid(eq + 1).trimmed();
            if (value.contains(QLatin1String("access_token")))
                candidate_ = value;
        }
        return false;
    }

    // The section's type may come after its token line, so a section is judged when it ends.
    bool finish_section()
    {
        const bool found = in_section_ && is_onedrive_ && candidate_;
        if (found)
            result_ = candidate_;
        // Reset whatever the outcome, so a token from one section cannot be paired with the type
        // of the next.
        in_section_ = false;
        is_onedrive_ = false;
        candidate_.reset();
        return found;
    }

    const std::optional<QString>& result() const { return result_; }

private:
    bool in_section_ = false;
    bool is_onedrive_ = false;
    std::optional<QString> candidate_;
    std::optional<QString> result_;
};

}  // namespace

RcloneTokenScan scan_rclone_config(QIODevice& device)
{
    RcloneTokenScan scan;
    SectionScan sections;
    std::string pending;
    bool overlong = false;  // the line being collected went past kMaxLineBytes
    // Kept across reads, so a CR LF split between two buffers still ends one line.
    bool last_was_cr = false;
    char buffer[16384];

    const auto end_line = [&]() {
        const bool decided = !overlong && sections.line(utf8_dropping_invalid(pending));
        pending.clear();
        overlong = false;
        return decided;
    };

    for (;;) {
        const qint64 n = device.read(buffer, sizeof buffer);
        // A token decided before the error has been returned already; the unfinished section is
        // not judged.
        if (n < 0) {
            scan.read_error = device.errorString();
            return scan;
        }
        if (n == 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n' && last_was_cr) {
                last_was_cr = false;
                continue;
            }
            last_was_cr = c == '\r';
            if (c == '\n' || c == '\r') {
                if (end_line()) {
                    scan.token_value = sections.result();
                    return scan;
                }
                continue;
            }
            if (overlong)
                continue;
            // A line of exactly 1,048,576 bytes still passes; one more byte discards it, and the
            // rest is skipped up to the line end, so memory stays bounded.
            if (pending.size() >= kMaxLineBytes) {
                overlong = true;
                pending.clear();
                continue;
            }
            pending.push_back(c);
        }
    }
    // Handles a last line without a line end, then judges the last section, which no following
    // header closes.
    if ((!pending.empty() && end_line()) || sections.finish_section())
        scan.token_value = sections.result();
    return scan;
}

}  // namespace vev
