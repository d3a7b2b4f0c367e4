#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

// One complete server reply: its code and its lines as received (joined by "\n", without line ends).
struct FtpReply {
    int code = 0;
    std::string text;
};

// Reads the bytes of a control connection as they arrive, in pieces of any size, and keeps the
// replies it completes. Multi-line replies ("550-..." up to "550 ...") count as one. Bytes that
// form no reply line are dropped.
class FtpReplyCapture {
public:
    void feed(std::string_view bytes);

    const std::vector<FtpReply>& replies() const { return replies_; }
    std::optional<FtpReply> last() const;

private:
    void take_line(std::string_view line);

    std::string pending_;    // an unfinished line
    std::string multiline_;  // lines of an open multi-line reply
    int open_code_ = 0;      // code of that reply, 0 when none is open
    std::vector<FtpReply> replies_;
};

}  // namespace vev
