#pragma once
// Opening a file chosen by a user for reading, and only if it is a regular
// file: a pipe would block the window until a writer comes, a device gives
// bytes without end, and a size reported for either says nothing.

#include <QFile>
#include <QString>

namespace platform {

enum class OpenResult
{
    Opened,
    Missing, // nothing by that name
    Directory,
    NotRegular, // a pipe, a device, a socket
    Failed,     // no permission or another error; the file's errorString() tells
};

// Opens path read-only into file. Whether it is a regular file is asked of
// what was opened, not of the name, which may change its meaning between a
// look and the opening; opening never waits for the other end of a pipe.
OpenResult openRegularFile(QFile& file, const QString& path);

} // namespace platform
