#pragma once

#include <QStringList>
#include <QWidget>

namespace vx {

// The "Report" window: a list of problem lines (configuration check before a send, DBC
// import, forward re-check) with a Close button. Top-level; deletes itself when closed.
class ReportWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReportWidget(const QStringList &lines, QWidget *parent = nullptr);
};

} // namespace vx
