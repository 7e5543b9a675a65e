/*
 * Creates an unparented label whose text can be selected with the mouse and which is described by
 * its row title.
 */
#include "ui/statvaluelabel.h"

#include <QLabel>

namespace vx {

QLabel *statValueLabel(const QString &objectName, const QString &row)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setAccessibleDescription(row);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace vx
