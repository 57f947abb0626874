#pragma once
// Wegtafel's window: it shows the tables of the routing logic (uRouting.h)
// in memos and binds every button to its step.

#include "uRouting.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TNetzbild;
class TVerlauf;
struct TZustand;
enum class TWechsel;

// The window: links list, Infinity, the buttons of a round, and for each node
// its letter over its neighbour, routing and sent table. Beside that: the
// network picture, the marks of what the last step changed, back and forward
// over steps and hand edits, and scenario files.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    platform::TMemo* mRouten = nullptr;
    QLabel* lLinks = nullptr;
    QPushButton* bAlleLoeschen = nullptr;
    QPushButton* bTakt = nullptr;
    QLineEdit* eInf = nullptr;
    QLabel* lInf = nullptr;
    QFrame* pSchleife = nullptr;
    QPushButton* bNachbarn = nullptr;
    QPushButton* bAlt = nullptr;
    QPushButton* bRTLoeschen = nullptr;
    QPushButton* bDirekteRouten = nullptr;
    QPushButton* bInfo = nullptr;
    QPushButton* bSortieren = nullptr;
    TKnotenArray<platform::TMemo*> FNachbarn;
    TKnotenArray<platform::TMemo*> FRoutingTabelle;
    TKnotenArray<platform::TMemo*> FVerschickt;
    TKnotenArray<QLabel*> FKnoten;
    QLabel* FTitelNachbarn = nullptr;
    QLabel* FTitelRoutingTabelle = nullptr;
    QLabel* FTitelVerschickt = nullptr;

    QPushButton* bNetzbild = nullptr;
    QPushButton* bZurueck = nullptr;
    QPushButton* bVor = nullptr;
    QAction* aZurueck = nullptr;   // Ctrl+Z
    QAction* aVor = nullptr;       // Ctrl+Y
    QAction* aSpeichern = nullptr; // Ctrl+S
    QAction* aLaden = nullptr;     // Ctrl+O
    // Made on the first "Netzbild" and kept, with its nodes' places, until
    // the window closes.
    TNetzbild* FNetzbild = nullptr;
    // Asks for a scenario file to save to or load from; empty when cancelled.
    std::function<QString(bool speichern)> FDateiWahl;

    // Event handlers. Called directly they let errors escape; the window's
    // own bindings show them and keep the window running.
    void FormCreate();
    void FormDestroy();
    void bNachbarnClick();
    void bDirekteRoutenClick();
    void bAltClick();
    void bInfoClick();
    void bTaktClick();
    void bRTLoeschenClick();
    void bSortierenClick();
    void bAlleLoeschenClick();
    void mRoutenExit();

    void bNetzbildClick();
    void bZurueckClick();
    void bVorClick();
    void SzenarioSpeichernClick();
    void SzenarioLadenClick();
    void SzenarioSpeichern(const QString& pfad);
    void SzenarioLaden(const QString& pfad);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTabellen Tabellen() const;
    TZustand Zustand() const;
    void SetzeZustand(const TZustand& zustand);
    void ZusatzErstellen();
    void Schritt(const std::function<void()>& schritt);
    void Gewechselt(TWechsel wechsel, const TZustand& vorher, const TZustand& nachher);
    void VonHandGeaendert(platform::TMemo* memo);
    // Both take the state as just read: one reading of the fields per change.
    void KnoepfeAktualisieren(const TZustand& jetzt);
    void NetzbildAktualisieren(const TZustand& jetzt);

    std::unique_ptr<TVerlauf> FVerlauf;
    TKnotenArray<bool> FGeaenderteKnoten;
    QString FLetzteDatei;
    // Set while the program itself writes the fields, so that only what the
    // user types counts as a hand edit.
    bool FIntern = false;
};

extern TForm1* Form1;
