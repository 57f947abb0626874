/*
 * Builds the --version and --help answers from a ProgramInfo, prints them to standard output as
 * UTF-8, and runs the start probe. answerCommandLine collects the arguments after the program's
 * name, commandLineAnswer picks the first option it knows, and print writes the chosen text.
 * armStartProbe leaves behind a timer owned by the application. Every 20 ms it closes any modal
 * message box and reports it, then reports the first window that is really on screen and ends the
 * event loop.
 */
#include "program.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef NETZLEHRE_VERSION
#error "NETZLEHRE_VERSION comes from the project's version in CMake"
#endif

namespace platform {
namespace {

// Writes raw UTF-8 bytes and flushes at once, so the answer reaches a pipe or terminal before the
// program returns and ends.
void print(const QString& text)
{
#ifdef _WIN32
    // A window program has no console: unless its output goes to a file or
    // a pipe, it answers in the console it was started from, if any.
    static const bool bereit = [] {
        // The static initializer runs once, at the first print, so the console is attached at most
        // once per run.
        const HANDLE aus = GetStdHandle(STD_OUTPUT_HANDLE);
        if ((aus == nullptr || aus == INVALID_HANDLE_VALUE) &&
            AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
            // Reopening stdout on the attached console, with its code page set to UTF-8, lets the
            // UTF-8 bytes below show as characters.
            std::freopen("CONOUT$", "w", stdout);
            SetConsoleOutputCP(CP_UTF8);
        }
        return true;
    }();
    (void)bereit;
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

QString versionText(const ProgramInfo& info)
{
    return QStringLiteral("%1 %2 (Netzlehre)\n").arg(info.name, QStringLiteral(NETZLEHRE_VERSION));
}

QString helpText(const ProgramInfo& info)
{
    QString text = QStringLiteral("Aufruf: %1 [--help | --version]\n\n").arg(info.command);
    text += info.summary + QLatin1Char('\n');
    if (!info.details.isEmpty())
        text += QLatin1Char('\n') + info.details + QLatin1Char('\n');
    text += QStringLiteral("\n"
                           "Optionen:\n"
                           "  -h, --help   zeigt diese Hilfe und endet\n"
                           "  --version    zeigt die Version und endet\n"
                           "\n"
                           "Ohne Optionen öffnet sich das Fenster des Programms.\n");
    return text;
}

std::optional<QString> commandLineAnswer(const QStringList& arguments, const ProgramInfo& info)
{
    // Options are checked in argument order and the first known one wins: "--help --version" gives
    // the help text. Unknown arguments are ignored, and the program then starts as usual.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--version"))
            return versionText(info);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return helpText(info);
    }
    return std::nullopt;
}

bool answerCommandLine(int argc, char** argv, const ProgramInfo& info)
{
    QStringList arguments;
    // Index 0 is the program's own name, so it is skipped.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<QString> answer = commandLineAnswer(arguments, info);
    if (answer)
        print(*answer);
    return answer.has_value();
}

void armStartProbe()
{
    // An unset or empty variable leaves the program without a probe timer.
    if (qEnvironmentVariableIsEmpty("NETZLEHRE_STARTPROBE"))
        return;
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    // Using the timer as the context object ties the connection to the timer's life.
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        // A box that FormCreate opens runs its own loop before the window shows.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            print(QStringLiteral("Meldung: %1\n").arg(box->text()));
            box->done(QMessageBox::Ok);
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Hidden windows, windows without a native handle and windows not yet exposed are
            // passed over. Only a window actually drawn on screen proves the start.
            if (qobject_cast<QMessageBox*>(window) || !window->isVisible() ||
                !window->windowHandle() || !window->windowHandle()->isExposed())
                continue;
            print(QStringLiteral("Fenster: %1\n").arg(window->windowTitle()));
            // The timer is stopped before quitting, so no later tick can print a second line.
            timer->stop();
            QCoreApplication::quit();
            return;
        }
    });
    timer->start();
}

} // namespace platform
