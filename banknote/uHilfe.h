#pragma once
// Scheinblick's help: where its pages are, which page fits which control,
// and the worked examples on the pages, computed with the check itself.

#include "platform/help.h"

#include <QMap>
#include <QString>

namespace scheinblick {

platform::HelpContents ScheinblickHilfe();

// Fragments by the name of their region on the pages (see platform/help.h).
QMap<QString, QString> ScheinblickBeispiele();

} // namespace scheinblick
