/*
 * Menu bar that draws the resource logo at its right edge after the normal menu painting. The logo
 * is shrunk to the bar's height when taller; an unloadable image draws nothing.
 */
#include "ui/logomenubar.h"

#include <QPainter>

namespace vx {

LogoMenuBar::LogoMenuBar(QWidget *parent)
    : QMenuBar(parent)
    , m_logo(QStringLiteral(":/img/logo.png"))
{
}

void LogoMenuBar::paintEvent(QPaintEvent *event)
{
    QMenuBar::paintEvent(event);
    if (m_logo.isNull())
        return;
    const QImage image
        = m_logo.height() > height() ? m_logo.scaledToHeight(height(), Qt::SmoothTransformation) : m_logo;
    QPainter painter(this);
    painter.drawImage(width() - image.width(), 0, image);
}

} // namespace vx
