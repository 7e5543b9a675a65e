/*
 * Test helpers that build configuration input: they load the hand-written sample from the
 * VX_TEST_DATA directory, replace one substring, append a fresh integrity block, and wrap raw
 * bytes in a ConfigFile.
 */
#include "configtext.h"

#include "app/crc32.h"
#include "config/integrityblock.h"

#include <QFile>

namespace vx::test {

QString handwrittenText()
{
    QFile file(QString::fromLocal8Bit(qgetenv("VX_TEST_DATA")) + QStringLiteral("/handwritten.vxwcfg"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString replaced(const QString &text, const QString &from, const QString &to)
{
    const qsizetype at = text.indexOf(from);
    if (at < 0)
        return QString();
    QString result = text;
    return result.replace(at, from.size(), to);
}

QString sealed(const QString &xml)
{
    QString block, error;
    IntegrityBlock::create(xml.toUtf8(), block, error);
    return xml + block;
}

ConfigFile inMemory(const QByteArray &bytes)
{
    // Size and CRC-32 are both taken from the same bytes, so the object always matches its
    // content.
    return ConfigFile(bytes, quint32(bytes.size()), crc32(bytes));
}

} // namespace vx::test
