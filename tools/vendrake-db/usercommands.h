#pragma once

#include <QStringList>

// vendrake-db user add|list|role|disable|enable|password: the people of a
// server database. `args` starts with "user".
int userCommand(const QStringList &args);
