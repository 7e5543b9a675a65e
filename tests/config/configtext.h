#pragma once

#include "config/configfile.h"

#include <QByteArray>
#include <QString>

namespace vx::test {

// The hand-written configuration of the test data (no integrity block).
QString handwrittenText();
// text with its first occurrence of from replaced by to; empty when from is absent.
QString replaced(const QString &text, const QString &from, const QString &to);
// The XML text followed by a fresh integrity block.
QString sealed(const QString &xml);
// A configuration file object over bytes as the device returns them.
ConfigFile inMemory(const QByteArray &bytes);

} // namespace vx::test
