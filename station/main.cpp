#include "platform/dialogs.h"
#include "platform/form.h"
#include "uBitlauf.h"

int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Bitlauf"));
    platform::installFontSubstitutions();
    // The form is laid out in pixels for this look: 13-pixel check marks (so
    // "alle Pakete" fits its 73 pixels) and group titles on the frame line.
    QApplication::setStyle(QStringLiteral("Windows"));
    Form1 = new TForm1;
    Form1->show();
    const int result = app.exec();
    // FormDestroy: ends the workers and releases the line.
    delete Form1;
    return result;
}
