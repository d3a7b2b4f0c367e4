/*
 * Assembles FTP replies from the bytes of a control connection. feed collects bytes up to each
 * newline and passes the finished line to take_line, which records a one-line reply, opens a
 * multi-line one or extends the open one. Unfinished lines and replies stay in members between
 * calls, so the pieces must be fed in the order they arrived.
 */
#include "bridge_engine/clients/ftp/ftp_reply_capture.h"

#include <algorithm>

namespace vev {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kKeptReplies = 64;

// The code of a line that starts "ddd " or "ddd-" (or is "ddd" alone), else 0.
int reply_code(std::string_view line, char& mark)
{
    if (line.size() < 3)
        return 0;
    // Reply codes run from 1xx to 5xx.
    if (line[0] < '1' || line[0] > '5')
        return 0;
    for (int i = 1; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
    }
    mark = line.size() > 3 ? line[3] : ' ';
    if (mark != ' ' && mark != '-')
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

void FtpReplyCapture::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            // Bytes beyond 64 KiB of one line are dropped while the search for its newline goes
            // on, which bounds memory and still finds the start of the next line.
            if (pending_.size() < kMaxLine)
                pending_.append(bytes.substr(0, kMaxLine - pending_.size()));
            return;
        }
        if (pending_.size() < kMaxLine)
            pending_.append(bytes.substr(0, std::min(end, kMaxLine - pending_.size())));
        bytes.remove_prefix(end + 1);
        std::string line = std::move(pending_);
        // A moved-from string has no guaranteed content, so it is emptied explicitly.
        pending_.clear();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        take_line(line);
    }
}

void FtpReplyCapture::take_line(std::string_view line)
{
    char mark = ' ';
    const int code = reply_code(line, mark);
    if (open_code_ != 0) {
        if (!multiline_.empty())
            multiline_ += '\n';
        multiline_.append(line);
        // Only the opening code followed by a blank closes the reply: after "220-", a line "230 x"
        // is just more text.
        if (code == open_code_ && mark == ' ') {
            replies_.push_back({open_code_, std::move(multiline_)});
            multiline_.clear();
            open_code_ = 0;
        }
    } else if (code != 0) {
        if (mark == '-') {
            open_code_ = code;
            multiline_.assign(line);
        } else {
            replies_.push_back({code, std::string(line)});
        }
    }
    // A call adds at most one reply, so removing the oldest one is enough to stay at 64.
    if (replies_.size() > kKeptReplies)
        replies_.erase(replies_.begin());
}

std::optional<FtpReply> FtpReplyCapture::last() const
{
    if (replies_.empty())
        return std::nullopt;
    return replies_.back();
}

}  // namespace vev
