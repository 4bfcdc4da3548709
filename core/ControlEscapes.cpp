/*
 * escapeControls first checks whether any character needs escaping and, when none does, returns
 * the input as it is; otherwise it builds a copy one UTF-16 unit at a time. Surrogate halves lie
 * outside every escaped range, so characters beyond the BMP pass through unchanged.
 */
#include "core/ControlEscapes.h"

#include <algorithm>

namespace {

bool needsEscape(char16_t c)
{
    // C0 controls, DEL and the C1 range, line and paragraph separators, the two directional marks,
    // embeddings and overrides, and isolates.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200E && c <= 0x200F)
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString escapeControls(const QString& text, bool doubledBackslashes)
{
    const auto special = [&](QChar c) { return needsEscape(c.unicode()) || (doubledBackslashes && c == u'\\'); };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!special(c)) {
            out.append(c);
            continue;
        }
        switch (c.unicode()) {
        case u'\\':
            out.append(QLatin1String("\\\\"));
            break;
        case 0:
            out.append(QLatin1String("\\0"));
            break;
        case u'\t':
            out.append(QLatin1String("\\t"));
            break;
        case u'\n':
            out.append(QLatin1String("\\n"));
            break;
        case u'\r':
            out.append(QLatin1String("\\r"));
            break;
        default:
            if (c.unicode() < 0x80)
                out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
            else
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}
