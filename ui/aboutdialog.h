#pragma once

#include <QDialog>

namespace vx {

// "About": the device picture, the product's full name, the program's version and build,
// and those of the firmware package the program carries (when that package is valid).
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
};

} // namespace vx
