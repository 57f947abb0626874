/*
 * Starts the program: returns at once when the command line has been answered, otherwise sets up
 * the application, shows one TForm1 window and runs the event loop until it ends.
 */
#include "uWegtafel.h"

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/program.h"

int main(int argc, char** argv)
{
    const platform::ProgramInfo info{
        QStringLiteral("Wegtafel"), QStringLiteral("wegtafel"),
        QStringLiteral("Wegtafel – Routing-Trainer: Distanzvektor-Routing zwischen sieben\n"
                       "Knoten A bis G, Schritt für Schritt, mit allen Tabellen."),
        QString()};
    if (platform::answerCommandLine(argc, argv, info))
        return 0;
    platform::Application application(argc, argv, QStringLiteral("Wegtafel"));
    platform::armStartProbe();
    platform::installFontSubstitutions();
    TForm1 window;
    // Form1 points at this stack window only while the loop runs; it is cleared before the window
    // is destroyed when main returns.
    Form1 = &window;
    window.show();
    const int result = application.exec();
    Form1 = nullptr;
    return result;
}
