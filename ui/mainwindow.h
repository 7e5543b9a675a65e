#pragma once

#include <QMainWindow>

namespace vx {

// The program's main window. For now it holds the trace window and the product title;
// the configuration form and the device commands grow into it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace vx
