#pragma once

#include <QTreeWidgetItem>

namespace vx {

class TreeViewItf;

// A list row that sorts numerically: when both rows carry a number under NumberRole in
// the sort column (identifiers, lengths, offsets, counts) they compare as unsigned
// numbers, otherwise by text.
class CANIDWidgetItem : public QTreeWidgetItem
{
public:
    static constexpr int NumberRole = Qt::UserRole + 1;

    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override;

    // Shows a model row: the texts of the first columnCount columns, and the numbers of
    // its numeric columns under NumberRole.
    void showRow(const TreeViewItf &row, int columnCount);
};

} // namespace vx
