#include "Scheinblick.h"

#include "platform/dialogs.h"
#include "platform/form.h"

int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Scheinblick"));
    platform::installFontSubstitutions();
    scheinblick::Form1 = new scheinblick::TForm1;
    scheinblick::Form1->show();
    const int result = app.exec();
    delete scheinblick::Form1;
    scheinblick::Form1 = nullptr;
    return result;
}
