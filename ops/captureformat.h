#pragma once

#include <QList>
#include <QString>

namespace vx {

// The file formats a capture is written in. The capture text file comes first and is
// the default; the others are those other CAN tools read.
enum class CaptureFormat { Text, Candump, ASC, PCAPNG };

struct CaptureFormatInfo {
    CaptureFormat format;
    // The name on the command line ("txt", "candump", "asc", "pcapng").
    QString name;
    // The file dialog's filter for it ("Vector ASC log (*.asc)").
    QString filter;
    // The file name suffix a save appends when the name has none of its own.
    QString suffix;
};

// Every format, the capture text file first.
const QList<CaptureFormatInfo> &captureFormats();
const CaptureFormatInfo &captureFormatInfo(CaptureFormat format);
// Null for a name or filter that is none of the formats'.
const CaptureFormatInfo *captureFormatByName(const QString &name);
const CaptureFormatInfo *captureFormatByFilter(const QString &filter);
// The filters of every format for a file dialog, separated by ";;", the default first.
QString captureFileDialogFilters();
// "txt, candump, asc, pcapng"
QString captureFormatNames();

} // namespace vx
