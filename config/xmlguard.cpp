#include "config/xmlguard.h"

#include <cstring>
#include <string>

namespace vx {

namespace {

const QString NotValid = QStringLiteral("Not a valid VX CAN GW configuration.");

// What a piece of markup is, as far as the whitespace after or before it goes.
enum class Markup {
    None, // the start of the text
    StartTag,
    EmptyElementTag,
    EndTag,
    Other, // comment, CDATA section, processing instruction
};

// Position just after the terminator that closes the construct at from, or the end
// of the text when it is never closed (the XML reader then reports the error).
qsizetype skipPast(QStringView text, qsizetype from, QStringView terminator)
{
    const qsizetype end = text.indexOf(terminator, from);
    return end < 0 ? text.size() : end + terminator.size();
}

// Position of the next '<' from pos on (or the end of the text); space tells whether
// everything before it is XML whitespace.
qsizetype findMarkup(QStringView text, qsizetype pos, bool &space)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *p = begin + pos;
    while (p < end && (*p == u' ' || *p == u'\n' || *p == u'\t' || *p == u'\r'))
        ++p;
    space = p == end || *p == u'<';
    while (p < end && *p != u'<')
        ++p;
    return p - begin;
}

// Scans the tag whose '<' is at pos: pos moves just past its '>' (or to the end of the
// text) and kind tells which tag it is. False when it has too many attributes.
bool scanTag(QStringView text, qsizetype &pos, Markup &kind)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *const name = begin + pos + 1;
    const bool endTag = name < end && *name == u'/';
    int attributes = 0;
    bool empty = false;
    for (const char16_t *p = name; p < end; ++p) {
        while (p < end && *p != u'>' && *p != u'"' && *p != u'\'' && *p != u'=')
            ++p;
        if (p == end)
            break;
        if (*p == u'>') {
            empty = !endTag && p[-1] == u'/';
            pos = p + 1 - begin;
            kind = endTag ? Markup::EndTag : empty ? Markup::EmptyElementTag : Markup::StartTag;
            return true;
        }
        if (*p == u'=') {
            if (++attributes > XmlGuard::MaxAttributes)
                return false;
            continue;
        }
        // A value: '=' and '>' inside it count for nothing.
        const char16_t *const close = std::char_traits<char16_t>::find(p + 1, size_t(end - p - 1), *p);
        if (!close)
            break;
        p = close;
    }
    pos = text.size();
    kind = endTag ? Markup::EndTag : Markup::StartTag;
    return true;
}

// The markup at pos (a '<'): pos moves just past it; false when it is refused.
bool scanMarkup(QStringView text, qsizetype &pos, Markup &kind)
{
    const QStringView markup = text.sliced(pos);
    if (markup.size() < 2 || (markup[1] != u'!' && markup[1] != u'?'))
        return scanTag(text, pos, kind);
    kind = Markup::Other;
    if (markup.startsWith(u"<!--")) {
        pos = skipPast(text, pos + 4, u"-->");
        return true;
    }
    if (markup.startsWith(u"<![CDATA[")) {
        pos = skipPast(text, pos + 9, u"]]>");
        return true;
    }
    if (markup.startsWith(u"<!"))
        return false;
    pos = skipPast(text, pos + 2, u"?>");
    return true;
}

// The scan behind check() and prepare(): the text for the reader goes to out when it is
// given, which may be the text's own buffer (the writing never overtakes the reading).
// Its length, or -1 when the text is refused.
qsizetype scan(QStringView text, char16_t *out, QString &error)
{
    qsizetype written = 0;
    qsizetype copied = 0;
    auto copyUpTo = [&](qsizetype to) {
        std::memmove(out + written, text.utf16() + copied, size_t(to - copied) * sizeof(char16_t));
        written += to - copied;
    };
    qsizetype pos = 0;
    Markup before = Markup::None;
    while (pos < text.size()) {
        bool space = false;
        const qsizetype open = findMarkup(text, pos, space);
        if (open == text.size())
            break;
        qsizetype next = open;
        Markup kind = Markup::None;
        if (!scanMarkup(text, next, kind)) {
            error = NotValid;
            return -1;
        }
        if (out && space && open > pos && before != Markup::None
            && (kind == Markup::StartTag || kind == Markup::EmptyElementTag || before == Markup::EndTag
                || before == Markup::EmptyElementTag)) {
            copyUpTo(pos);
            copied = open;
        }
        pos = next;
        before = kind;
    }
    if (out)
        copyUpTo(text.size());
    return written;
}

} // namespace

bool XmlGuard::check(QStringView text, QString &error)
{
    return scan(text, nullptr, error) >= 0;
}

bool XmlGuard::prepare(QString &text, QString &error)
{
    char16_t *const out = reinterpret_cast<char16_t *>(text.data());
    const qsizetype length = scan(text, out, error);
    if (length < 0)
        return false;
    text.truncate(length);
    return true;
}

} // namespace vx
