#include "config/xmlguard.h"

namespace vx {

namespace {

const QString NotValid = QStringLiteral("Not a valid VX CAN GW configuration.");

// Position just after the terminator that closes the construct at from, or the end
// of the text when it is never closed (the XML reader then reports the error).
qsizetype skipPast(QStringView text, qsizetype from, QStringView terminator)
{
    const qsizetype end = text.indexOf(terminator, from);
    return end < 0 ? text.size() : end + terminator.size();
}

} // namespace

bool XmlGuard::check(QStringView text, QString &error)
{
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        pos = text.indexOf(u'<', pos);
        if (pos < 0)
            return true;
        const QStringView markup = text.sliced(pos);
        if (markup.startsWith(u"<!--")) {
            pos = skipPast(text, pos + 4, u"-->");
            continue;
        }
        if (markup.startsWith(u"<![CDATA[")) {
            pos = skipPast(text, pos + 9, u"]]>");
            continue;
        }
        if (markup.startsWith(u"<!")) {
            error = NotValid;
            return false;
        }
        if (markup.startsWith(u"<?")) {
            pos = skipPast(text, pos + 2, u"?>");
            continue;
        }
        int attributes = 0;
        QChar quote;
        for (++pos; pos < size; ++pos) {
            const QChar c = text[pos];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'=') {
                if (++attributes > MaxAttributes) {
                    error = NotValid;
                    return false;
                }
            } else if (c == u'>') {
                break;
            }
        }
    }
    return true;
}

} // namespace vx
