#include "link/dnswire.h"

#include <QStringList>

namespace vx::dns {

QByteArray encodeName(const QString &dotted)
{
    QByteArray out;
    for (const QString &label : dotted.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = label.toUtf8();
        out += char(bytes.size());
        out += bytes;
    }
    out += '\0';
    return out;
}

} // namespace vx::dns
