#pragma once

#include <QString>
#include <QStringView>

namespace vx {

// A linear pre-scan of configuration text before the XML reader sees it. It refuses
// what our files never hold and what the stream reader handles badly: any markup
// declaration ("<!DOCTYPE", "<!ENTITY", ...; comments and CDATA sections are fine)
// and any tag with more attributes than MaxAttributes (the reader's duplicate check
// is quadratic in the attributes of one element).
//
// prepare() also hands the reader the text without the indentation between tags:
// the stream reader takes whitespace one character at a time, and in our files it is
// more than a third of the text. A whitespace run between two tags is left out only
// where no reading can see it: before a start tag, or after an end tag or an empty
// element tag (the element around it then has a child, so its text is never read).
// The whitespace content of a leaf element (<name>  </name>) and every run that
// touches text, a comment, a processing instruction or a CDATA section stays.
class XmlGuard
{
public:
    static constexpr int MaxAttributes = 64;

    // False with error set when text must not be parsed.
    static bool check(QStringView text, QString &error);

    // As check(), and leaves in text what the reader is to get (changed in place, so
    // that a large file needs no second copy; on refusal its content is unspecified).
    static bool prepare(QString &text, QString &error);
};

} // namespace vx
