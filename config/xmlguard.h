#pragma once

#include <QString>
#include <QStringView>

namespace vx {

// A linear pre-scan of configuration text before the XML reader sees it. It refuses
// what our files never hold and what the stream reader handles badly: any markup
// declaration ("<!DOCTYPE", "<!ENTITY", ...; comments and CDATA sections are fine)
// and any tag with more attributes than MaxAttributes (the reader's duplicate check
// is quadratic in the attributes of one element).
class XmlGuard
{
public:
    static constexpr int MaxAttributes = 64;

    // False with error set when text must not be parsed.
    static bool check(QStringView text, QString &error);
};

} // namespace vx
