/*
 * Escapes text into a JSON string literal and checks that a read-out number is a valid JSON
 * number. JsonString walks the text one UTF-8 sequence at a time, with Utf8Length judging each
 * sequence. It writes U+FFFD for each byte that starts no valid sequence and escapes quotes,
 * backslashes and control bytes. JsonNumber accepts only an optional minus, digits and an optional
 * fraction, and answers null for anything else.
 */
#include "cli/Json.h"

#include <cstdio>

namespace quavel::cli {
namespace {

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t Utf8Length(const std::string& s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    // The lead byte fixes the length; 0x80–0xC1 and 0xF5 up start no valid sequence, so n is 0 for
    // them.
    std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) > 0x9F) || (c == 0xF0 && b(i + 1) < 0x90) ||
        (c == 0xF4 && b(i + 1) > 0x8F))
        return 0;
    return n;
}

}  // namespace

std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            json += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            json += esc;
        } else {
            json.append(text, i, n);
        }
        i += n;
    }
    return json + "\"";
}

std::string JsonNumber(const std::string& text)
{
    // -?digits(.digits)?: what "%d", "%u" and "%3.2f" print for finite values.
    std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > start;
    };
    // "10.00" passes, while "1." (no digits after the point) and "1e5" (an exponent) give null.
    bool ok = digits() && (i == text.size() || (text[i++] == '.' && digits() && i == text.size()));
    // A leading zero only stands alone.
    const std::size_t first = text[0] == '-' ? 1 : 0;
    // "007" and "-01" are refused; "0" and "0.5" are kept.
    if (ok && text[first] == '0' && first + 1 < text.size() && text[first + 1] != '.')
        ok = false;
    return ok ? text : "null";
}

}  // namespace quavel::cli
