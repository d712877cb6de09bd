/*
 * Replaces the five XML markup characters in a single pass over the input, so the ampersands that
 * the replacements bring in are not escaped again.
 */
#include "qbsetup/package/QBMarkup.h"

QBUString escapeMarkup(const QBUString& text)
{
    std::wstring out;
    out.reserve(text.length());
    for (wchar_t c : text.str()) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += c;
        }
    }
    return QBUString(out);
}
