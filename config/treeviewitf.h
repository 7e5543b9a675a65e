#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vx {

// The row interface that signals and messages share, so that one tree view can list
// both. The core has no colour type (QColor lives in Qt Gui): color() names a Qt
// global colour, or nothing for the view's default.
class TreeViewItf
{
public:
    TreeViewItf() = default;
    TreeViewItf(const TreeViewItf &) = default;
    TreeViewItf &operator=(const TreeViewItf &) = default;
    virtual ~TreeViewItf();

    virtual QString text(int column) const = 0;
    virtual bool isNumeric(int column) const = 0;
    virtual qint64 number(int column) const = 0;
    virtual qint64 key() const = 0;
    virtual std::optional<Qt::GlobalColor> color() const;
    virtual TreeViewItf *parent() const;
    virtual void setParent(TreeViewItf *row);

private:
    TreeViewItf *m_parent = nullptr;
};

} // namespace vx
