#pragma once
// Untrusted text (level names, trace lines) made safe for each place it is shown: a terminal
// line, an HTML page, a link, a JSON string.
#include <string>
#include <string_view>

namespace morvane::batch {

// Valid UTF-8 unchanged; every byte that starts no valid sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view s);

// One line for a terminal or the table: valid UTF-8 kept, control characters, DEL and bytes of
// invalid UTF-8 written as \xNN, so that nothing moves the cursor or splits the line.
std::string Printable(std::string_view s);

// Text or attribute value for HTML: Printable (so control characters read as \x1b, as in the
// table), then & < > " ' as character references.
std::string HtmlEscape(std::string_view s);

// The columns a terminal gives the text: two for East Asian wide characters, none for marks
// drawn on the character before them, one for everything else.
size_t DisplayWidth(std::string_view s);

// A relative path as the path of a URL: every byte but letters, digits, '-', '.', '_', '~' and
// '/' percent-encoded, so that '#', '?', '%' and any other byte of a file name stay part of it.
std::string UrlPath(std::string_view path);

}  // namespace morvane::batch
