/*
 * Turns a frame's bytes into upper-case hexadecimal lines of BytesPerLine bytes each and paints
 * them white on black, one line per font height, centred across the widget. updatePreview rebuilds
 * the lines, measures them with the current font and sets the minimum size, so the enclosing
 * layout can size the preview to the frame's length.
 */
#include "ui/form/msgpreviewwidget.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace vx {

MsgPreviewWidget::MsgPreviewWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MsgPreviewWidget"));
    setAccessibleName(QStringLiteral("Message preview"));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setFont(QFont(fontFamily(), PointSize));
    m_lineHeight = QFontMetrics(font()).height();
}

QString MsgPreviewWidget::fontFamily()
{
    const QString digital = QStringLiteral("Digital-7 Mono");
    return QFontDatabase::hasFamily(digital) ? digital : QStringLiteral("DejaVu Sans Mono");
}

QStringList MsgPreviewWidget::previewLines(const QByteArray &bytes, int length)
{
    // Clamps to the bytes present: length 12 with only 10 bytes gives two lines, of 8 and 2 bytes;
    // a negative length gives no lines.
    const int count = qBound(0, length, int(bytes.size()));
    QStringList lines;
    for (int start = 0; start < count; start += BytesPerLine) {
        const QByteArray chunk = bytes.mid(start, qMin(BytesPerLine, count - start));
        lines.append(QString::fromLatin1(chunk.toHex(' ').toUpper()));
    }
    return lines;
}

void MsgPreviewWidget::updatePreview(const QByteArray &bytes, int length)
{
    m_lines = previewLines(bytes, length);
    const QFontMetrics metrics(font());
    m_lineHeight = metrics.height();
    const int width = m_lines.isEmpty() ? 0 : metrics.horizontalAdvance(m_lines.first());
    // The first line is always the widest, and one extra digit's advance leaves a margin; with no
    // lines the height is 0.
    setMinimumSize(width + metrics.horizontalAdvance(QLatin1Char('0')), int(m_lines.size()) * m_lineHeight);
    QWidget::update();
}

void MsgPreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(Qt::white);
    painter.setFont(font());
    for (int i = 0; i < m_lines.size(); ++i)
        painter.drawText(QRect(0, i * m_lineHeight, width(), m_lineHeight), Qt::AlignHCenter | Qt::AlignTop,
            m_lines.at(i));
}

} // namespace vx
