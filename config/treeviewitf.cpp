/*
 * Supplies the default colour and the stored parent pointer that tree rows share; the pointer is
 * never deleted here.
 */
#include "config/treeviewitf.h"

namespace vx {

TreeViewItf::~TreeViewItf() = default;

std::optional<Qt::GlobalColor> TreeViewItf::color() const
{
    return std::nullopt;
}

TreeViewItf *TreeViewItf::parent() const
{
    return m_parent;
}

void TreeViewItf::setParent(TreeViewItf *row)
{
    m_parent = row;
}

} // namespace vx
