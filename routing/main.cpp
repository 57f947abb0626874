#include "uWegtafel.h"

#include "platform/dialogs.h"
#include "platform/form.h"

int main(int argc, char** argv)
{
    platform::Application application(argc, argv, QStringLiteral("Wegtafel"));
    platform::installFontSubstitutions();
    TForm1 window;
    Form1 = &window;
    window.show();
    const int result = application.exec();
    Form1 = nullptr;
    return result;
}
