/*
 * Starts the Scheinblick program. The command line is answered from the program info first, and
 * the program stops if that handles it. Otherwise the global main window Form1 is created and
 * shown, and a photo named as the first argument is opened once the event loop runs. When the loop
 * ends, the window is deleted and Form1 is cleared.
 */
#include "Scheinblick.h"

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/program.h"

#include <QTimer>

int main(int argc, char** argv)
{
    const platform::ProgramInfo info{
        QStringLiteral("Scheinblick"), QStringLiteral("scheinblick"),
        QStringLiteral("Scheinblick – Seriennummernprüfung: prüft die Seriennummer eines\n"
                       "Euro-Geldscheins und zeigt jeden Schritt der Rechnung."),
        QStringLiteral("Aufruf: scheinblick [FOTO]\n"
                       "Mit FOTO liest Scheinblick die Seriennummer von diesem Foto eines\n"
                       "Scheins, wie es „Foto öffnen…“ tut.")};
    // This happens before any Application exists, so a handled command line never opens a window.
    if (platform::answerCommandLine(argc, argv, info))
        return 0;
    platform::Application app(argc, argv, QStringLiteral("Scheinblick"));
    platform::armStartProbe();
    platform::installFontSubstitutions();
    scheinblick::Form1 = new scheinblick::TForm1;
    scheinblick::Form1->show();
    const QStringList argumente = QCoreApplication::arguments().mid(1);
    // A first argument starting with '-' is taken as an option, not as a photo path.
    if (!argumente.isEmpty() && !argumente.first().startsWith(QLatin1Char('-'))) {
        const QString foto = argumente.first();
        // A zero-delay timer defers the opening until exec is running and the window is on screen;
        // with Form1 as context, the call is dropped if the window is gone.
        QTimer::singleShot(0, scheinblick::Form1, [foto] {
            platform::guarded([&] { scheinblick::Form1->oeffneFoto(foto); });
        });
    }
    const int result = app.exec();
    // Form1 is cleared after the delete so nothing can reach the destroyed window.
    delete scheinblick::Form1;
    scheinblick::Form1 = nullptr;
    return result;
}
