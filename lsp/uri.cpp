/*
 * Converts between "file:" URIs and paths. Encoding escapes each byte other than ASCII letters,
 * digits, "/" and four marks, so decoding the result gives back the same absolute path.
 */
#include "lsp/uri.h"

#include <cctype>
#include <string_view>

#include "runtime/system.h"

namespace corvantis {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string path_of_uri(const std::string& uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() || uri.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::string_view rest = std::string_view(uri).substr(kScheme.size());
    // "file://host/path": only the local host is a path on this machine.
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return {};
    // The slash itself stays, as the root of the absolute path.
    rest.remove_prefix(slash);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int high = 0;
        int low = 0;
        // "%20" gives 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it is kept as
        // it stands. Only a bare "?" or "#" ends the path; "%23" decodes to a "#" that belongs to
        // it.
        if (rest[i] == '%' && i + 2 < rest.size() && (high = hex_value(rest[i + 1])) >= 0 &&
            (low = hex_value(rest[i + 2])) >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            path += rest[i];
        }
    }
    // A NUL cannot be part of a path the system can open.
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

std::string uri_of_path(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') absolute = cwd() + "/" + absolute;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : absolute) {
        // As a plain char, a byte above 127 may be negative, which isalnum does not accept and
        // which would spoil the index into kHex. Byte 0xC3 gives digits 12 and 3, so "%C3".
        unsigned char b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri;
}

}  // namespace corvantis
