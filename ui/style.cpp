/*
 * A proxy over Qt's Fusion style. It forces a fixed dark palette on every palette polish. When the
 * application is polished, it reapplies the font and loads the style sheet from the resource file.
 */
#include "ui/style.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStyleFactory>

namespace vx {

Style::Style()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("vxStyle"));
}

QPalette Style::darkPalette()
{
    const QColor window(53, 53, 53);
    const QColor disabledText(127, 127, 127);
    const QColor highlight(42, 130, 218);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Base, QColor(42, 42, 42));
    palette.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    // Tooltips invert the window scheme: a white background with window-coloured text.
    palette.setColor(QPalette::ToolTipText, window);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Dark, QColor(35, 35, 35));
    palette.setColor(QPalette::Shadow, QColor(20, 20, 20));
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, highlight);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

void Style::polish(QPalette &palette)
{
    // The palette passed in is replaced whole, so palettes set elsewhere are overridden when
    // polished.
    palette = darkPalette();
}

void Style::polish(QApplication *app)
{
    if (!app)
        return;
    QFont font = app->font();
    font.setPointSize(font.pointSize());
    app->setFont(font);
    QFile sheet(QStringLiteral(":/style/style.css"));
    // A missing or unreadable sheet leaves the application without CSS, with the font already
    // applied.
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // The sheet is decoded as Latin-1, so it must hold no characters outside that set.
    app->setStyleSheet(QString::fromLatin1(sheet.readAll()));
}

} // namespace vx
