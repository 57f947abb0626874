#include "uBeispiele.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kUnterordner = QStringLiteral("wegtafel/beispiele");

// A title is one line; the comment block stands at the head of the file.
constexpr qint64 kKopfGroesse = 4096;

} // namespace

QString ErsterOrdner(const QStringList& kandidaten)
{
    for (const QString& ordner : kandidaten)
        if (!ordner.isEmpty() && QFileInfo(ordner).isDir())
            return QDir::cleanPath(ordner);
    return {};
}

QString BeispielOrdner()
{
    QStringList kandidaten = {QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/") + kUnterordner};
    kandidaten += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, kUnterordner,
                                            QStandardPaths::LocateDirectory);
    return ErsterOrdner(kandidaten);
}

QString BeispielTitel(const QByteArray& text)
{
    for (QByteArray zeile : text.split('\n')) {
        if (zeile.startsWith("\xEF\xBB\xBF"))
            zeile.remove(0, 3);
        zeile = zeile.trimmed();
        if (zeile.startsWith('#')) {
            const QString titel = QString::fromUtf8(zeile.mid(1)).trimmed();
            if (!titel.isEmpty())
                return titel;
        }
    }
    return {};
}

std::vector<TBeispiel> Beispiele(const QString& ordner)
{
    std::vector<TBeispiel> beispiele;
    if (ordner.isEmpty())
        return beispiele;
    const QFileInfoList dateien =
        QDir(ordner).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : dateien) {
        QFile datei(info.filePath());
        QString titel;
        if (datei.open(QIODevice::ReadOnly))
            titel = BeispielTitel(datei.read(kKopfGroesse));
        beispiele.push_back({info.filePath(), titel.isEmpty() ? info.completeBaseName() : titel});
    }
    return beispiele;
}
