#include "Scheinblick.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace scheinblick {

using platform::AnsiString;
using platform::fromAnsi;
using platform::toAnsi;

TForm1* Form1 = nullptr;

namespace {

const QColor kRot(255, 0, 0);
const QColor kLimone(0, 255, 0);

// A label that sizes itself to its text and fills its whole rectangle with
// its background colour.
QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                  const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setAutoFillBackground(true);
    label->setGeometry(left, top, width, height);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setAutoSizedText(QLabel* label, const AnsiString& text)
{
    label->setText(fromAnsi(text));
    if (!text.empty())
        label->resize(label->sizeHint());
}

AnsiString textOf(const QLineEdit* edit)
{
    return toAnsi(edit->text());
}

QLineEdit* makeEdit(QWidget* parent, const char* name, int left, int top, int width, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, 21);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

Quersumme berechneQuersumme(std::int64_t zahl)
{
    Quersumme result;
    bool first = true;
    while (zahl > 0) {
        const auto ziffer = static_cast<std::int32_t>(zahl % 10);
        // Each digit goes in front, so the sum reads from the most significant digit.
        result.ausgeschrieben = first ? platform::IntToStr(ziffer)
                                      : platform::IntToStr(ziffer) + "+" + result.ausgeschrieben;
        first = false;
        result.summe += ziffer;
        zahl /= 10;
    }
    return result;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    // This program's run-time messages are the English ones.
    platform::setMessageLanguage(platform::MessageLanguage::English);

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Scheinblick-Prüfer"));
    setFont(platform::windowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    platform::setOuterGeometry(this, 391, 205, 502, 237);

    QFont ergebnis(QStringLiteral("Courier New"));
    ergebnis.setPixelSize(19);
    ergebnis.setStyleHint(QFont::TypeWriter);

    Label1 = makeLabel(this, "Label1", 8, 24, 158, 13, font());
    setAutoSizedText(Label1, "Bitte die Seriennummer eingeben:");
    Label2 = makeLabel(this, "Label2", 176, 56, 11, 21, ergebnis);
    Label3 = makeLabel(this, "Label3", 165, 85, 11, 21, ergebnis);
    Label4 = makeLabel(this, "Label4", 64, 128, 11, 21, ergebnis);
    Label5 = makeLabel(this, "Label5", 64, 176, 11, 21, ergebnis);
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5})
        label->setBackgroundRole(QPalette::Button);

    Edit1 = makeEdit(this, "Edit1", 168, 16, 25, 1);
    Edit2 = makeEdit(this, "Edit2", 200, 16, 81, 11);

    Button1 = new QPushButton(QStringLiteral("Prüfen"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(288, 16, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, platform::handler(this, &TForm1::Button1Click));
}

void TForm1::Button1Click()
{
    Edit1->setText(fromAnsi(platform::AnsiUpperCase(textOf(Edit1))));
    setAutoSizedText(Label2, textOf(Edit1) + textOf(Edit2));

    const AnsiString buchstabe = textOf(Edit1);
    if (buchstabe.empty())
        throw platform::Exception(QStringLiteral("Please enter the letter of the serial number"));
    const auto code = static_cast<unsigned char>(buchstabe[0]);
    setAutoSizedText(Label3, platform::IntToStr(code) + textOf(Edit2));

    const std::int64_t zahl = platform::StrToInt64(toAnsi(Label3->text()));
    const Quersumme quersumme = berechneQuersumme(zahl);
    setAutoSizedText(Label4,
                     quersumme.ausgeschrieben + " = " + platform::IntToStr(quersumme.summe));

    const bool gueltig = quersumme.summe % 9 == 0;
    const AnsiString code12 = textOf(Edit1) + textOf(Edit2);
    setAutoSizedText(Label5,
                     "Der Code " + code12 + (gueltig ? " ist g\xfcltig!" : " ist ung\xfcltig!"));
    QPalette palette = Label5->palette();
    palette.setColor(QPalette::Window, gueltig ? kLimone : kRot);
    Label5->setPalette(palette);
    Label5->setBackgroundRole(QPalette::Window);
}

} // namespace scheinblick
