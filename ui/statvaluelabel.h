#pragma once

class QLabel;
class QString;

namespace vx {

// A selectable value of a statistics row, described for screen readers by the row's title.
QLabel *statValueLabel(const QString &objectName, const QString &row);

} // namespace vx
