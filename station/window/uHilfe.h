#pragma once
// Bitlauf's help: where its pages are, which page fits which control, and
// the worked examples on the pages, computed with the station's own frame
// layout and check code.

#include "platform/help.h"

#include <QMap>
#include <QString>

namespace station {

platform::HelpContents BitlaufHilfe();

// Fragments by the name of their region on the pages (see platform/help.h).
QMap<QString, QString> BitlaufBeispiele();

} // namespace station
