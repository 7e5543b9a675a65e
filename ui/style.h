#pragma once

#include <QProxyStyle>

namespace vx {

// The application's dark look: Fusion with a dark palette and the style sheet
// ":/style/style.css" (read as Latin-1). Each Style owns its own Fusion base, since a proxy
// style deletes its base with itself.
class Style : public QProxyStyle
{
    Q_OBJECT
public:
    Style();

    // The dark palette: every role of the table, disabled variants included.
    static QPalette darkPalette();

    void polish(QPalette &palette) override;
    void polish(QApplication *app) override;
    using QProxyStyle::polish;
};

} // namespace vx
