#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace vx {

// The "Item Selection" dialog: picks one text from a list (a local address to connect or
// capture from). The choice is the current item, else the first.
class ItemSelection : public QDialog
{
    Q_OBJECT
public:
    explicit ItemSelection(const QStringList &items, QWidget *parent = nullptr);
    QString chosen() const;

private:
    QListWidget *m_list;
};

} // namespace vx
