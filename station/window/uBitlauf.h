#pragma once
// The Bitlauf station window: one line object, one receiver for the whole
// run, one sender per press of "sende Text", one collision display per
// collision report. Workers reach the window only through the synchronous
// hand-over, so every field here is used on the main thread only.

#include "platform/ansi.h"
#include "platform/memo.h"
#include "platform/thread.h"

#include <QComboBox>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class TEmpfaenger;
class TNetzHW;
class TSender;
namespace platform {
class Help;
}
namespace station {
struct Mitschnitt;
class TLeitungsbild;
} // namespace station

// Appends a received piece to the end of a memo so that the memo then reads
// exactly as if its whole text had been read, extended by the piece and
// written back: the piece ends at its first code 0, a CR left alone at the
// end becomes a line break with an LF that follows in the next piece. The
// cost does not grow with the memo's length. The view and caret stay put.
void HaengeAn(platform::TMemo& memo, const platform::AnsiString& piece);

// Index of the entry equal to the text, else of the first entry, in list
// order, that begins with it; -1 for none or for an empty text. A listed rate
// typed whole is that rate: "10" is 10, though "1000" comes first.
int ErsterEintragMit(const QStringList& entries, const QString& text);

// A combo box with an edit field that accepts any text and completes what is
// typed to the entry ErsterEintragMit finds. Select() is the box's
// "entry chosen": a choice from the list, or a completion that changes the
// chosen entry. Deleting text completes nothing.
class TComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

signals:
    void Select();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Vervollstaendige(const QString& typed);

    bool FLoeschen = false; // the edit that is under way deletes text
};

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // Runs FormDestroy while the controls still exist.
    ~TForm1() override;

    // Controls, in the form's declaration order.
    QGroupBox* gbEmpf;
    platform::TMemo* mEmpf;
    QPushButton* bLoesche;
    QGroupBox* gbSend;
    QPushButton* bSende;
    platform::TMemo* mSend;
    QGroupBox* gbSettings;
    QLabel* lBaud;
    QRadioButton* rbCom1;
    QRadioButton* rbCom2;
    QLabel* lEAdr;
    QLineEdit* eEAdr;
    QLineEdit* eZAdr;
    QLabel* lZAdr;
    TComboBox* cbBaud;
    QLabel* lAktiv;
    QPushButton* bStop;
    QLabel* lKollision;
    QCheckBox* cbAlles;
    // For machines without a serial port: the machine's default virtual bus.
    QRadioButton* rbSim;
    // "…" under Com1 and Com2: which device or bus the port opens (as a
    // right-click on the port does).
    QToolButton* bCom1Wahl;
    QToolButton* bCom2Wahl;
    // Opens the line window.
    QPushButton* bLeitung;
    // Below the groups: which line the station is on, how many stations
    // share it, and what is wrong where something is.
    QLabel* lVerbindung;

    void FormCreate();
    void FormDestroy();

    void bSendeClick();
    void bStopClick();
    void bLoescheClick();
    void rbCom1Click();
    void rbCom2Click();
    void rbSimClick();
    void bLeitungClick();
    void cbBaudSelect();
    void eEAdrChange();
    void eZAdrChange();
    void cbAllesClick();

    // Event targets of the workers, run on the main thread while the worker waits.
    void EmpfangAnzeigen();
    void SendenBeginnt();
    void SendenEndet();
    void KollisionMelden();

    TNetzHW* FNetz = nullptr;           // owned
    TSender* FSender = nullptr;         // the sender started last; valid while it lives
    TEmpfaenger* FEmpfaenger = nullptr; // valid while it lives
    bool FSendetGerade = false;
    // What the workers saw on the line, for the line window.
    std::shared_ptr<station::Mitschnitt> FMitschnitt;
    station::TLeitungsbild* FLeitungsbild = nullptr; // a child, made at the first press
    platform::Help* FHilfe = nullptr;                // F1, and "Hilfe" in the ports' menus

protected:
    // A recording dropped anywhere on the window opens in a window of its own.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BaueFormular();
    void VerbindeEreignisse();
    // Writes the connection line anew; a network bus that opened on no
    // network is opened again once there is one.
    void AktualisiereVerbindung();
    // Starts a worker that frees itself, and keeps it in FArbeiter until its
    // OnTerminate has been served, so FormDestroy knows whom to wait for.
    void StarteArbeiter(platform::TThread& worker);

    std::set<platform::TThread*> FArbeiter; // started workers still alive
    bool FSchliesst = false;                // FormDestroy has begun
    bool FZerstoert = false;                // FormDestroy has run
    QTimer* FVerbindungsTakt = nullptr;     // the connection line follows the line
    qint64 FWiederImNetzBis = 0;            // ms since epoch: "wieder im Netz" shows until then
};

// Shows "Kollision" on Form1 for about 100 ms, with a short beep.
class TKollisionsAnzeige : public platform::TThread
{
public:
    TKollisionsAnzeige();
    void ZeigeKollision();
    void LoescheKollision();

protected:
    void Execute() override;
};

// The station's window; the collision displays reach their label through it.
extern TForm1* Form1;
