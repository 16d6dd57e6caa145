#pragma once

#include <QStringList>

// The sample count of the first "playing back for" line among the log `lines`, or -1.
long playedSamples(const QStringList& lines);
