/*
 * Keeps the capture formats in one function-local static list, built on first use, and answers
 * lookups by format, command-line name or dialog filter with linear scans over it. The dialog
 * filter string and the name list follow the list's order, so the text format stays first in both.
 */
#include "ops/captureformat.h"

#include <QStringList>

namespace vx {

const QList<CaptureFormatInfo> &captureFormats()
{
    static const QList<CaptureFormatInfo> formats {
        { CaptureFormat::Text, QStringLiteral("txt"), QStringLiteral("Capture text file (*.txt)"),
            QStringLiteral("txt") },
        { CaptureFormat::Candump, QStringLiteral("candump"), QStringLiteral("candump log (*.log)"),
            QStringLiteral("log") },
        { CaptureFormat::ASC, QStringLiteral("asc"), QStringLiteral("Vector ASC log (*.asc)"),
            QStringLiteral("asc") },
        { CaptureFormat::PCAPNG, QStringLiteral("pcapng"), QStringLiteral("pcapng capture (*.pcapng)"),
            QStringLiteral("pcapng") },
    };
    return formats;
}

const CaptureFormatInfo &captureFormatInfo(CaptureFormat format)
{
    for (const CaptureFormatInfo &info : captureFormats()) {
        if (info.format == format)
            return info;
    }
    // A format missing from the list falls back to the first entry, the text format, so a
    // reference is always returned.
    return captureFormats().constFirst();
}

const CaptureFormatInfo *captureFormatByName(const QString &name)
{
    for (const CaptureFormatInfo &info : captureFormats()) {
        if (info.name == name)
            return &info;
    }
    // Names compare exactly, case included, so "TXT" gives null.
    return nullptr;
}

const CaptureFormatInfo *captureFormatByFilter(const QString &filter)
{
    for (const CaptureFormatInfo &info : captureFormats()) {
        if (info.filter == filter)
            return &info;
    }
    return nullptr;
}

QString captureFileDialogFilters()
{
    QStringList filters;
    for (const CaptureFormatInfo &info : captureFormats())
        filters << info.filter;
    return filters.join(QStringLiteral(";;"));
}

QString captureFormatNames()
{
    QStringList names;
    for (const CaptureFormatInfo &info : captureFormats())
        names << info.name;
    return names.join(QStringLiteral(", "));
}

} // namespace vx
