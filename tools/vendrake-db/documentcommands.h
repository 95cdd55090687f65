#pragma once

#include <QStringList>

// vendrake-db document add PATH --case NUMBER FILE… | document list PATH
// --case NUMBER | document get PATH GUID OUT; args from the command's name
// on. Returns the exit code.
int documentCommand(const QStringList &args);
// vendrake-db template fill PATH TEMPLATE --case NUMBER OUT | template add
// PATH FILE [--name NAME] | template list PATH.
int templateCommand(const QStringList &args);
