#pragma once
// Scheinblick: checks the serial number of a euro banknote, a letter and
// eleven digits, and shows each stage of the working.

#include "platform/ansi.h"

#include <QWidget>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace scheinblick {

// The digit sum of a number and its written-out addition, most significant
// digit first ("8+8+1"); empty for numbers of 0 or below.
struct Quersumme
{
    std::int32_t summe = 0;
    platform::AnsiString ausgeschrieben;
};
Quersumme berechneQuersumme(std::int64_t zahl);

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

    // The check. A failed conversion ends it with EConvertError; what it
    // showed until then stays.
    void Button1Click();
};

extern TForm1* Form1;

} // namespace scheinblick
