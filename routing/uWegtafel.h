#pragma once
// Wegtafel's window: it shows the tables of the routing logic (uRouting.h)
// in memos and binds every button to its step.

#include "uRouting.h"
#include "uZustand.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TLinkStateFenster;
class TNetzbild;
class TVerlauf;
namespace platform {
class Help;
}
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
    QCheckBox* cbSplitHorizon = nullptr; // off at start; part of the state
    QPushButton* bLinkState = nullptr;   // "Link State…", Ctrl+L
    QAction* aLinkState = nullptr;
    QAction* aZurueck = nullptr;      // Ctrl+Z
    QAction* aVor = nullptr;          // Ctrl+Y
    QAction* aSpeichern = nullptr;    // Ctrl+S
    QAction* aLaden = nullptr;        // Ctrl+O
    QAction* aZurueckGanz = nullptr;  // Ctrl+Alt+Z: a whole "bis stabil"
    QAction* aVorGanz = nullptr;      // Ctrl+Alt+Y
    platform::Help* FHilfe = nullptr; // F1, and "Hilfe" in the links list's menu
    // Made on the first "Netzbild" and kept, with its nodes' places, until
    // the window closes.
    TNetzbild* FNetzbild = nullptr;
    // Made on the first "Link State…", kept like the picture.
    TLinkStateFenster* FLinkStateFenster = nullptr;
    // Asks for a scenario file to save to or load from; empty when cancelled.
    std::function<QString(bool speichern)> FDateiWahl;
    // The worksheets that ship with the program: the open dialog starts
    // there and the links list's menu lists them under "Beispiele".
    QString FBeispielOrdner;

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
    // Rounds until one changes no routing table, at most kHoechstRunden,
    // each a step of its own.
    void bBisStabilClick();
    // A link clicked in the picture: its line (from 1) taken out of the
    // links list, or a cut link put back at its end; each one step.
    void VerbindungKappen(int zeile);
    void VerbindungZurueck(const AnsiString& link);
    static constexpr int kHoechstRunden = 100;
    void bZurueckClick();
    void bVorClick();
    void ZurueckGanzClick();
    void VorGanzClick();
    // The link-state window and its steps, each one step back and forward.
    void bLinkStateClick();
    void bLspErzeugenClick();
    void bLspFlutenClick();
    void bDijkstraClick();
    void bDijkstraGanzClick();
    void bLsRoutingTabelleClick();
    // Both ways from the state shown, on copies: nothing changes.
    void bVergleichClick();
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
    void LinkStateAktualisieren(const TZustand& jetzt, const TLsZustand& vorher);
    // A link-state step on the links list and Infinity as they are now.
    void LinkStateSchritt(
        const std::function<QString(TLsZustand&, const TNachbarschaft&, std::int32_t)>& schritt);

    void RundeZaehlen();
    QString StartPfad(bool speichern) const;

    std::unique_ptr<TVerlauf> FVerlauf;
    TKnotenArray<bool> FGeaenderteKnoten;
    QString FLetzteDatei;
    TRundenStand FRunden;
    // Every link the links list has held (since start or the last load, and
    // the links a loaded scenario's neighbour tables speak of): those no
    // longer in the list are the cut ones the picture draws dashed. Part of
    // the state, so back and forward bring them back with it.
    std::vector<AnsiString> FBekannteLinks;
    // The title and task of the worksheet the state shown came from.
    TBlatt FBlatt;
    TLsZustand FLinkState;
    QString FLsMeldung; // what the last link-state step did
    // Set while the program itself writes the fields, so that only what the
    // user types counts as a hand edit.
    bool FIntern = false;
};

extern TForm1* Form1;

