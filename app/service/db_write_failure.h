#pragma once

#include <QString>

// Called when a database write that nobody awaits fails: the failure is logged, never lost.
void reportDetachedWriteFailure(const QString& what, const QString& error);
