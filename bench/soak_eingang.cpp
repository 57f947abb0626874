/*
 * Passes stdin to the owner's event loop in pieces and writes report lines to stdout, with one
 * implementation per platform. On Windows a reader thread blocks in ReadFile and queues each piece
 * onto the application's main thread. On Linux a QSocketNotifier on the stdin descriptor reads
 * when it fires. Both hand over an empty piece once, at end of input or on a read error.
 */
#include "soak_eingang.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <thread>
#else
#include <QSocketNotifier>

#include <unistd.h>
#endif

namespace soak {

#ifdef _WIN32

struct Befehlseingang::Innen
{
    std::thread leser;
};

Befehlseingang::Befehlseingang(std::function<void(const QByteArray&)> stueck, QObject* eltern)
    : QObject(eltern), FInnen(std::make_unique<Innen>())
{
    QPointer<Befehlseingang> ziel(this);
    // The thread captures a QPointer and its own copy of stueck, never this, so it can keep
    // running after the owner is destroyed and the thread is detached.
    FInnen->leser = std::thread([ziel, stueck = std::move(stueck)] {
        const HANDLE eingang = GetStdHandle(STD_INPUT_HANDLE);
        for (;;) {
            char puffer[512];
            DWORD n = 0;
            const bool gelesen = ReadFile(eingang, puffer, sizeof puffer, &n, nullptr) != 0;
            // A failed ReadFile is treated like end of input and yields an empty piece.
            const QByteArray teil(puffer, gelesen ? static_cast<qsizetype>(n) : 0);
            // Queued to the main thread, where the owner lives; dropped once
            // the owner is gone.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [ziel, stueck, teil] {
                    if (ziel)
                        stueck(teil);
                },
                Qt::QueuedConnection);
            // The loop ends only after the empty piece has been queued, so the owner still learns
            // that stdin has ended.
            if (teil.isEmpty())
                return;
        }
    });
}

Befehlseingang::~Befehlseingang()
{
    // Blocked in a read of a pipe nothing may write to again: it ends with
    // the process, which ends right after the owner.
    if (FInnen->leser.joinable())
        FInnen->leser.detach();
}

void melde(const QByteArray& zeile)
{
    // The static initialiser runs _setmode exactly once, on the first call.
    static const bool binaer = [] {
        _setmode(_fileno(stdout), _O_BINARY);
        return true;
    }();
    (void)binaer;
    const QByteArray z = zeile + '\n';
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), z.constData(), static_cast<DWORD>(z.size()), &n,
              nullptr);
}

#else

struct Befehlseingang::Innen
{
};

Befehlseingang::Befehlseingang(std::function<void(const QByteArray&)> stueck, QObject* eltern)
    : QObject(eltern), FInnen(std::make_unique<Innen>())
{
    auto* melder = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(melder, &QSocketNotifier::activated, this, [melder, stueck = std::move(stueck)] {
        char puffer[512];
        const ssize_t n = read(STDIN_FILENO, puffer, sizeof puffer);
        // A descriptor at end of input keeps reporting readable, so the notifier is switched off
        // to stop repeated empty pieces.
        if (n <= 0)
            melder->setEnabled(false);
        stueck(QByteArray(puffer, n > 0 ? static_cast<qsizetype>(n) : 0));
    });
}

Befehlseingang::~Befehlseingang() = default;

void melde(const QByteArray& zeile)
{
    const QByteArray z = zeile + '\n';
    // write may take fewer bytes than asked, so this loops on the rest; an error or a zero-byte
    // write abandons the remaining part of the line.
    for (qsizetype fort = 0; fort < z.size();) {
        const ssize_t n =
            write(STDOUT_FILENO, z.constData() + fort, static_cast<std::size_t>(z.size() - fort));
        if (n <= 0)
            return;
        fort += n;
    }
}

#endif

} // namespace soak
