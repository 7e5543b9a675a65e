/*
 * Builds the Report window: one list item per line, above a Close button.
 */
#include "ui/reportwidget.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace vx {

ReportWidget::ReportWidget(const QStringList &lines, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ReportWidget"));
    // Freed on close, so a caller may create it with new and keep no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Report"));
    resize(837, 558);
    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("_list"));
    list->setAccessibleName(QStringLiteral("Report"));
    list->addItems(lines);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has a reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(buttons);
}

} // namespace vx
