#pragma once

#include <QDialog>

class QListWidget;

namespace vx {

// "New Config": picks the edition of a new configuration, "Lumo" (3 buses) or "Varo" (8).
class NewConfigDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewConfigDialog(QWidget *parent = nullptr);

    // "Lumo" when row 0 is current, "Varo" otherwise (also when no row is current).
    QString edition() const;
    // The bus count of the chosen edition.
    int busCount() const;

private:
    QListWidget *m_list;
};

} // namespace vx
