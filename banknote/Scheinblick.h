#pragma once
// Scheinblick: checks the serial number of a euro banknote, of the first
// series (a letter and eleven digits) or of the Europa series (two letters and
// ten digits), and shows each stage of the working and where the note comes
// from. The check itself is in uPruefung; the window only shows it.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class Help;
}

namespace scheinblick {

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLabel* Label1;
    QPushButton* Button1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    platform::Help* FHilfe; // F1, and "Hilfe" in the letter field's menu

    // The check. A failed conversion ends it with EConvertError; what it
    // showed until then stays, and Label6 is emptied.
    void Button1Click();
};

extern TForm1* Form1;

} // namespace scheinblick
