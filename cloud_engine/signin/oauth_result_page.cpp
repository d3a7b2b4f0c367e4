/*
 * Builds the HTML shown in the browser at the end of a loopback sign-in, plus the escaping its
 * callers need for foreign text. The page is assembled as one UTF-8 string with inline styles, so
 * the browser needs no second request for a style sheet.
 */
#include "cloud_engine/signin/oauth_result_page.h"

#include "cloud_engine/core/number_format.h"

namespace vev {

std::string html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an entity just written is not escaped again.
    // Bytes of multi-byte UTF-8 characters pass through unchanged.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#x27;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string oauth_result_page(bool success, std::string_view title_html, std::string_view message_html, int port)
{
    // One colour marks both the frame and the heading; success changes nothing else on the page.
    const std::string border_col = success ? "#99D5C9" : "#E5989B";
    std::string page;
    // The charset tag is needed because the texts below hold Turkish letters and an emoji as UTF-8
    // bytes.
    page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<title>Vev Zozod — Microsoft OneDrive OAuth2 Geri Dönüşü</title>\n</head>\n";
    page += "<body style=\"background:#14161B;color:#E5E7EB;font-family:sans-serif;text-align:center;padding-top:70px;\">\n";
    page += "<div style=\"display:inline-block;max-width:620px;background:#1C2029;border:1px solid " + border_col +
            ";border-radius:12px;padding:32px 42px;\">\n";
    page += "<h2 style=\"color:" + border_col + ";font-weight:400;margin-top:0;\">";
    page += title_html;
    page += "</h2>\n<p style=\"color:#D1D5DB;line-height:1.5;\">";
    page += message_html;
    page += "</p>\n<hr style=\"border:none;border-top:1px solid rgba(255,255,255,0.08);margin:20px 0;\">\n";
    page += "<p style=\"color:#9CC5E3;font-size:12px;line-height:1.4;\">🔒 <b>Güvenlik Bilgisi (RFC 8252 Loopback):</b> "
            "Microsoft girişinizi <code>login.microsoftonline.com</code> üzerinde tamamladıktan sonra,<br>"
            "tek kullanımlık yetkilendirme kodunu bilgisayarınızdaki Vev Zozod uygulamasına iletmek için bu yerel adrese (<code>127.0.0.1:";
    page += format_integer(port);
    page += "</code>) yönlendirmiştir.<br>Şifreniz yalnızca Microsoft sunucularında işlenmiştir.</p>\n";
    page += "</div>\n</body>\n</html>\n";
    return page;
}

}  // namespace vev
