#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace vx {

// Paints the "Data" column of the capture view: the bytes as text, with a background behind
// the ones that changed lately (the model's highlight mask).
class CANDataDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CANDataDelegate(QObject *parent = nullptr);

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor m_highlight;
};

} // namespace vx
