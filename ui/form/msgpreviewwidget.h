#pragma once

#include <QByteArray>
#include <QStringList>
#include <QWidget>

namespace vx {

// The live preview under the message lists: the bytes of the last frame the gateway
// reported for the current message, eight to a line in upper-case hexadecimal, white on
// black in a seven-segment font ("Digital-7 Mono" when installed, else DejaVu Sans Mono).
class MsgPreviewWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BytesPerLine = 8;
    static constexpr int PointSize = 16;

    explicit MsgPreviewWidget(QWidget *parent = nullptr);

    // Shows the first length bytes (at most those given) and resizes to fit them.
    void updatePreview(const QByteArray &bytes, int length);
    const QStringList &lines() const { return m_lines; }

    // "0A 1B ..." lines of up to eight bytes.
    static QStringList previewLines(const QByteArray &bytes, int length);
    // The font family the preview uses on this system.
    static QString fontFamily();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_lines;
    int m_lineHeight = 0;
};

} // namespace vx
