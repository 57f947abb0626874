#pragma once
// Scheinblick: checks the serial number of a euro banknote, of the first
// series (a letter and eleven digits) or of the Europa series (two letters and
// ten digits), and shows each stage of the working and where the note comes
// from. The check itself is in uPruefung; the window only shows it.

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class Help;
}

namespace scheinblick {

class Texterkennung;
class TFotoFenster;
struct Lesung;
class TUebenFenster;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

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

    // In the letter field's menu and the window's own, their shortcuts
    // anywhere in the window. Without text recognition (or a camera) the
    // photo entries are disabled, their tooltips saying why.
    QAction* aUeben;  // "Üben…", Ctrl+U
    QAction* aFoto;   // "Foto öffnen…", Ctrl+O
    QAction* aKamera; // "Kamera…"

    // The check. A failed conversion ends it with EConvertError; what it
    // showed until then stays, and Label6 is emptied.
    void Button1Click();

    void UebenClick();
    void FotoClick();
    void KameraClick();
    // Reads the serial number from the photo in the file: shows the photo with
    // the number framed, puts it into the fields and checks it. A photo
    // without a number says so and changes nothing.
    void oeffneFoto(const QString& pfad);
    void liesBild(const QImage& bild, const QString& woher);
    // What was read: the photo window, the fields, and the check, unless the
    // reading is in doubt; then the working is emptied instead and the photo
    // window names the characters to compare with the note.
    void zeigeLesung(const QImage& bild, const Lesung& lesung, const QString& woher);

    QPointer<TUebenFenster> FUeben;
    QPointer<TFotoFenster> FFoto;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
#ifdef NETZ_OCR
    // Only where the recognition is built: its destructor is there only.
    std::unique_ptr<Texterkennung> FTexterkennung; // loaded at the first photo
#endif
};

extern TForm1* Form1;

} // namespace scheinblick
