#pragma once
// Wegtafel's help: where its pages are, which page fits which control, and
// the worked examples on the pages, computed with the round's own steps.

#include "platform/help.h"

#include <QMap>
#include <QString>

platform::HelpContents WegtafelHilfe();

// Fragments by the name of their region on the pages (see platform/help.h).
QMap<QString, QString> WegtafelBeispiele();
