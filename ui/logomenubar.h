#pragma once

#include <QImage>
#include <QMenuBar>

namespace vx {

// The main window's menu bar, with the product logo drawn at its right end.
class LogoMenuBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit LogoMenuBar(QWidget *parent = nullptr);

    const QImage &logo() const { return m_logo; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_logo;
};

} // namespace vx
