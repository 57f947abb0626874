#include "Scheinblick.h"

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/program.h"

int main(int argc, char** argv)
{
    const platform::ProgramInfo info{
        QStringLiteral("Scheinblick"), QStringLiteral("scheinblick"),
        QStringLiteral("Scheinblick – Seriennummernprüfung: prüft die Seriennummer eines\n"
                       "Euro-Geldscheins und zeigt jeden Schritt der Rechnung."),
        QString()};
    if (platform::answerCommandLine(argc, argv, info))
        return 0;
    platform::Application app(argc, argv, QStringLiteral("Scheinblick"));
    platform::armStartProbe();
    platform::installFontSubstitutions();
    scheinblick::Form1 = new scheinblick::TForm1;
    scheinblick::Form1->show();
    const int result = app.exec();
    delete scheinblick::Form1;
    scheinblick::Form1 = nullptr;
    return result;
}
