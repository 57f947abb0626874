/*
 * Opens a file chosen by a user read-only, and only when it is a regular file, and otherwise
 * reports why. On Unix it opens a descriptor without blocking, checks the type with fstat on that
 * descriptor, clears O_NONBLOCK again and hands the descriptor to QFile. On other systems it
 * checks the name with QFileInfo before QFile opens it.
 */
#include "files.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

OpenResult openRegularFile(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(path);
    // Without waiting: opening a pipe to read would wait for a writer.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Only ENOENT counts as missing; any other errno, such as a denied permission, gives Failed.
    if (fd < 0)
        return errno == ENOENT ? OpenResult::Missing : OpenResult::Failed;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return OpenResult::Failed;
    }
    if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return S_ISDIR(info.st_mode) ? OpenResult::Directory : OpenResult::NotRegular;
    }
    // Reads of a regular file do not wait anyway; blocking again for Qt.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    // AutoCloseHandle lets the QFile close the descriptor when the file is closed.
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? OpenResult::Opened
                                                                            : OpenResult::Failed;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return OpenResult::Missing;
    if (info.isDir())
        return OpenResult::Directory;
    if (!info.isFile())
        return OpenResult::NotRegular;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly) ? OpenResult::Opened : OpenResult::Failed;
#endif
}

} // namespace platform
