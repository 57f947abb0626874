/*
 * Builds and runs the main window of a distance-vector teaching tool. It holds a links list, an
 * Infinity field, a split-horizon switch and three memos per node (neighbours, routing table,
 * table sent), with a button for each step of the algorithm. Tabellen hands the live memos to the
 * step functions, and each step goes through Schritt into a TVerlauf history, which reads the
 * whole state with Zustand, writes it back with SetzeZustand and reports each change to Gewechselt
 * for marks, buttons and the two picture windows. FIntern is raised around every change the window
 * makes itself, so that only typing reaches VonHandGeaendert; the history closes typing as one
 * step when a field is left. Link-state steps work on FLinkState, and scenarios are saved and
 * loaded through the same history.
 */
#include "uWegtafel.h"

#include "mTVerlauf.h"
#include "uAenderung.h"
#include "uBeispiele.h"
#include "uHilfe.h"
#include "uLinkStateFenster.h"
#include "uMarken.h"
#include "uNetzbild.h"
#include "uNetzbildModell.h"
#include "uSzenario.h"
#include "uVergleich.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/help.h"
#include "platform/zoom.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <vector>

using platform::fromAnsi;

TForm1* Form1 = nullptr;

namespace {

// Node columns start at x 250 and lie 70 apart, each memo 60 wide: the third node's memos stand at
// x 390.
constexpr int kSpalteA = 250;
constexpr int kSpaltenAbstand = 70;
constexpr int kMemoBreite = 60;

// The headings break their lines with LF CR; a label shows that pair as one break.
QString Beschriftung(const AnsiString& text)
{
    QString s = fromAnsi(text);
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return s;
}

QLabel* NeuesLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font,
                   int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->move(left, top);
    // Sizes the label to its text in the chosen font, so its text is not cut off.
    label->adjustSize();
    return label;
}

platform::TMemo* NeuesMemo(QWidget* parent, const QString& name, int left, int top, int width,
                           int height)
{
    auto* memo = new platform::TMemo(parent);
    memo->setObjectName(name);
    memo->setGeometry(left, top, width, height);
    return memo;
}

QPushButton* NeuerKnopf(QWidget* parent, const QString& name, const QString& text, int left,
                        int top)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // All these buttons are 113 by 25; inside the 129-wide panel, placed at x 8, that leaves 8 on
    // either side.
    button->setGeometry(left, top, 113, 25);
    return button;
}

QString MitKnoten(const char* feld, TKnoten x)
{
    // Gives each node's widgets object names such as "FNachbarn[A]" for node A.
    return QString::fromLatin1(feld) + QLatin1Char('[') + QLatin1Char(x) + QLatin1Char(']');
}

} // namespace

namespace {

QAction* NeueAktion(QWidget* fenster, const QString& name, const QString& text,
                    const QList<QKeySequence>& tasten)
{
    auto* aktion = new QAction(text, fenster);
    aktion->setObjectName(name);
    aktion->setShortcuts(tasten);
    // Also from the network picture's window.
    aktion->setShortcutContext(Qt::ApplicationShortcut);
    // Added to the window rather than to a menu, so the shortcut works even while no menu shows
    // it.
    fenster->addAction(aktion);
    return aktion;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Wegtafel"));
    setFont(platform::windowFont());
    platform::setOuterGeometry(this, 198, 320, 766, 624);

    // The stored label sizes (37 x 18, 42 x 18) are what the labels took from
    // their text; sizing them to the text here keeps "Infinity" whole where
    // the substitute face runs wider.
    const QFont arial12 = platform::pointFont(QStringLiteral("Arial"), 12);
    lLinks = NeuesLabel(this, QStringLiteral("lLinks"), QStringLiteral("Links"), arial12, 41, 30);
    lInf = NeuesLabel(this, QStringLiteral("lInf"), QStringLiteral("Infinity"), arial12, 104, 30);

    // Created in the tab order: mRouten, bAlleLoeschen, bTakt, eInf, then the
    // panel's buttons; the memos of FormCreate follow.
    mRouten = NeuesMemo(this, QStringLiteral("mRouten"), 28, 50, 60, 249);
    // Starting network: ten links, each line two node letters followed by the link's cost.
    mRouten->SetText("AB1\r\nAD4\r\nAE3\r\nBC2\r\nBD2\r\nCG6\r\nDF2\r\nDG3\r\nEF7\r\nFG5\r\n");
    bAlleLoeschen = NeuerKnopf(this, QStringLiteral("bAlleLoeschen"),
                               QStringLiteral("Tabellen loeschen"), 24, 552);
    bTakt = NeuerKnopf(this, QStringLiteral("bTakt"), QStringLiteral("RT-Update"), 24, 312);
    // Infinity starts at 16.
    eInf = new QLineEdit(QStringLiteral("16"), this);
    eInf->setObjectName(QStringLiteral("eInf"));
    eInf->setGeometry(104, 50, 41, 21);

    pSchleife = new QFrame(this);
    pSchleife->setObjectName(QStringLiteral("pSchleife"));
    pSchleife->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pSchleife->setGeometry(16, 344, 129, 201);
    bNachbarn = NeuerKnopf(pSchleife, QStringLiteral("bNachbarn"),
                           QStringLiteral("Links --> Nachbarn"), 8, 8);
    bAlt =
        NeuerKnopf(pSchleife, QStringLiteral("bAlt"), QStringLiteral("Tabellen versenden"), 8, 40);
    bRTLoeschen = NeuerKnopf(pSchleife, QStringLiteral("bRTLoeschen"),
                             QStringLiteral("R-Tabellen loeschen"), 8, 72);
    bDirekteRouten = NeuerKnopf(pSchleife, QStringLiteral("bDirekteRouten"),
                                QStringLiteral("direkte Routen eintr."), 8, 104);
    bInfo = NeuerKnopf(pSchleife, QStringLiteral("bInfo"), QStringLiteral("empf. Tabellen verarb."),
                       8, 136);
    bSortieren = NeuerKnopf(pSchleife, QStringLiteral("bSortieren"),
                            QStringLiteral("R-Tabellen sortieren"), 8, 168);

    using platform::handler;
    // Bound before ZusatzErstellen binds the closing of an edit to the same signal, so the links
    // list is cleaned before that edit is closed.
    connect(mRouten, &platform::TMemo::exited, this, handler(this, &TForm1::mRoutenExit));
    connect(bAlleLoeschen, &QPushButton::clicked, this, handler(this, &TForm1::bAlleLoeschenClick));
    connect(bTakt, &QPushButton::clicked, this, handler(this, &TForm1::bTaktClick));
    connect(bNachbarn, &QPushButton::clicked, this, handler(this, &TForm1::bNachbarnClick));
    connect(bAlt, &QPushButton::clicked, this, handler(this, &TForm1::bAltClick));
    connect(bRTLoeschen, &QPushButton::clicked, this, handler(this, &TForm1::bRTLoeschenClick));
    connect(bDirekteRouten, &QPushButton::clicked, this,
            handler(this, &TForm1::bDirekteRoutenClick));
    connect(bInfo, &QPushButton::clicked, this, handler(this, &TForm1::bInfoClick));
    connect(bSortieren, &QPushButton::clicked, this, handler(this, &TForm1::bSortierenClick));

    // FormCreate must run first: ZusatzErstellen connects the node memos it creates. The context
    // menu built there reaches the help and zoom objects made below only when it opens.
    FormCreate();
    ZusatzErstellen();
    FHilfe = new platform::Help(this, WegtafelHilfe());
    new platform::Zoom(this, QStringLiteral("Wegtafel"));
    mRouten->setFocus();
}

TForm1::~TForm1()
{
    // Leaving a field while the window goes must not reach the history.
    mRouten->disconnect(this);
    eInf->disconnect(this);
    // FormDestroy drops the history first, then frees the picture windows and the node memos.
    FormDestroy();
}

void TForm1::ZusatzErstellen()
{
    // In the free space under Infinity, left of the tables and above
    // "RT-Update"; created after the tables, so they follow them in the tab order.
    bNetzbild = new QPushButton(QStringLiteral("Netzbild"), this);
    bNetzbild->setObjectName(QStringLiteral("bNetzbild"));
    bNetzbild->setGeometry(96, 82, 66, 25);
    bZurueck = new QPushButton(QStringLiteral("Zurück"), this);
    bZurueck->setObjectName(QStringLiteral("bZurueck"));
    bZurueck->setGeometry(96, 114, 66, 23);
    bZurueck->setToolTip(QStringLiteral("Letzten Schritt zurücknehmen (Strg+Z)"));
    bVor = new QPushButton(QStringLiteral("Vor"), this);
    bVor->setObjectName(QStringLiteral("bVor"));
    bVor->setGeometry(96, 140, 66, 23);
    bVor->setToolTip(QStringLiteral("Zurückgenommenen Schritt wiederholen (Strg+Y)"));
    cbSplitHorizon = new QCheckBox(QStringLiteral("Split Horizon"), this);
    cbSplitHorizon->setObjectName(QStringLiteral("cbSplitHorizon"));
    // Below the routing table's heading, where the row of headings is free.
    cbSplitHorizon->setGeometry(92, 212, 96, 20);
    // Beside the network picture's button, in the free space under Vor.
    bLinkState = new QPushButton(QStringLiteral("Link State…"), this);
    bLinkState->setObjectName(QStringLiteral("bLinkState"));
    bLinkState->setGeometry(96, 168, 70, 25);
    bLinkState->setToolTip(
        QStringLiteral("Dasselbe Netz mit Link State: LSPs fluten, Dijkstra (Strg+L)"));
    // In the tab order where it stands: after "Vor", before the switch below.
    setTabOrder(bVor, bLinkState);
    setTabOrder(bLinkState, cbSplitHorizon);
    cbSplitHorizon->setToolTip(QStringLiteral(
        "Ein Knoten übernimmt keine empfangene Route, die über ihn selbst führt.\n"
        "Poisoned Reverse ergäbe hier dieselben Tabellen: jede Runde baut die "
        "Routingtabellen neu auf, und eine Route ab Infinity wird ohnehin übergangen."));

    aZurueck = NeueAktion(this, QStringLiteral("aZurueck"), QStringLiteral("Zurück"),
                          {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    aVor = NeueAktion(
        this, QStringLiteral("aVor"), QStringLiteral("Vor"),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // The rounds of one "bis stabil" at once.
    aZurueckGanz = NeueAktion(this, QStringLiteral("aZurueckGanz"),
                              QStringLiteral("Alle Runden von „bis stabil“ zurück"),
                              {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)});
    aVorGanz = NeueAktion(this, QStringLiteral("aVorGanz"),
                          QStringLiteral("Alle Runden von „bis stabil“ wiederholen"),
                          {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y)});
    aSpeichern =
        NeueAktion(this, QStringLiteral("aSpeichern"), QStringLiteral("Szenario speichern …"),
                   {QKeySequence(Qt::CTRL | Qt::Key_S)});
    aLaden = NeueAktion(this, QStringLiteral("aLaden"), QStringLiteral("Szenario laden …"),
                        {QKeySequence(Qt::CTRL | Qt::Key_O)});
    aLinkState = NeueAktion(this, QStringLiteral("aLinkState"), QStringLiteral("Link State …"),
                            {QKeySequence(Qt::CTRL | Qt::Key_L)});

    FBeispielOrdner = BeispielOrdner();
    // Returns the chosen path, or an empty string when the dialog is cancelled or hands back no
    // file.
    FDateiWahl = [this](bool speichern) {
        QFileDialog dialog(
            this,
            speichern ? QStringLiteral("Szenario speichern") : QStringLiteral("Szenario laden"),
            StartPfad(speichern), QStringLiteral("Wegtafel-Szenario (*.txt);;Alle Dateien (*)"));
        dialog.setObjectName(QStringLiteral("dDateiWahl"));
        dialog.setAcceptMode(speichern ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(speichern ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The dialog adds the suffix before it asks about overwriting, so
        // that its question is about the file that will be written.
        if (speichern)
            dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        return dialog.selectedFiles().value(0);
    };

    // The history reads the whole state through Zustand, restores it through SetzeZustand and
    // reports every change to Gewechselt.
    FVerlauf = std::make_unique<TVerlauf>(
        [this] { return Zustand(); }, [this](const TZustand& z) { SetzeZustand(z); },
        [this](TWechsel wechsel, const TZustand& vorher, const TZustand& nachher) {
            Gewechselt(wechsel, vorher, nachher);
        });

    using platform::handler;
    connect(bNetzbild, &QPushButton::clicked, this, handler(this, &TForm1::bNetzbildClick));
    connect(bLinkState, &QPushButton::clicked, this, handler(this, &TForm1::bLinkStateClick));
    connect(aLinkState, &QAction::triggered, this, handler(this, &TForm1::bLinkStateClick));
    connect(bZurueck, &QPushButton::clicked, this, handler(this, &TForm1::bZurueckClick));
    connect(bVor, &QPushButton::clicked, this, handler(this, &TForm1::bVorClick));
    connect(aZurueck, &QAction::triggered, this, handler(this, &TForm1::bZurueckClick));
    connect(aVor, &QAction::triggered, this, handler(this, &TForm1::bVorClick));
    connect(aZurueckGanz, &QAction::triggered, this, handler(this, &TForm1::ZurueckGanzClick));
    connect(aVorGanz, &QAction::triggered, this, handler(this, &TForm1::VorGanzClick));
    connect(aSpeichern, &QAction::triggered, this, handler(this, &TForm1::SzenarioSpeichernClick));
    connect(aLaden, &QAction::triggered, this, handler(this, &TForm1::SzenarioLadenClick));

    // A field left after typing closes its edit session; mRoutenExit, bound
    // first, has cleaned the links list by then.
    auto abschliessen = [this] {
        platform::guarded([this] {
            // The history can already be gone while the window is being destroyed.
            if (!FVerlauf)
                return;
            // FIntern stays raised while the edit is closed, so text the history writes back is
            // not taken for typing.
            const QScopedValueRollback intern(FIntern, true);
            FVerlauf->HandeingabeAbschliessen();
        });
    };
    QList<platform::TMemo*> memos = {mRouten};
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x)
        memos << FNachbarn[x] << FRoutingTabelle[x] << FVerschickt[x];
    for (platform::TMemo* memo : memos) {
        // One undo for the whole window: the memo's own would undo behind its back.
        memo->setUndoRedoEnabled(false);
        // Lets the window's shortcuts win over the memo's own keys; see eventFilter.
        memo->installEventFilter(this);
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { VonHandGeaendert(memo); });
        connect(memo, &platform::TMemo::exited, this, abschliessen);
    }
    // The switch is one step of its own, taken back like any other.
    connect(cbSplitHorizon, &QCheckBox::toggled, this, [this] {
        // FIntern is raised while SetzeZustand restores the switch from the history; acting then
        // would record the restore as a new step.
        if (FIntern || !FVerlauf)
            return;
        // Opens a hand edit and closes it at once, whereas typing stays open until the field is
        // left.
        VonHandGeaendert(nullptr);
        platform::guarded([this] {
            const QScopedValueRollback intern(FIntern, true);
            FVerlauf->HandeingabeAbschliessen();
        });
    });
    eInf->installEventFilter(this);
    // Each keystroke in Infinity refreshes the window; the edit becomes a step only when editing
    // finishes.
    connect(eInf, &QLineEdit::textChanged, this, [this] { VonHandGeaendert(nullptr); });
    connect(eInf, &QLineEdit::editingFinished, this, abschliessen);

    mRouten->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mRouten, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const std::unique_ptr<QMenu> menue(mRouten->createStandardContextMenu(pos));
        // The window's actions are inserted before the first standard entry, followed by a
        // separator.
        QAction* erste = menue->actions().value(0);
        // The standard entries carry these object names; the memo's own undo and redo are switched
        // off and would only confuse here.
        for (QAction* a : menue->actions())
            if (a->objectName() == QLatin1String("edit-undo") ||
                a->objectName() == QLatin1String("edit-redo"))
                menue->removeAction(a);
        menue->insertActions(erste, {aZurueck, aVor, aZurueckGanz, aVorGanz});
        menue->insertSeparator(erste);
        menue->addSeparator();
        menue->addAction(aSpeichern);
        menue->addAction(aLaden);
        QMenu* beispiele = menue->addMenu(QStringLiteral("Beispiele"));
        beispiele->setObjectName(QStringLiteral("mBeispiele"));
        // Beispiele is asked afresh each time the menu opens; an empty list leaves the submenu
        // disabled.
        for (const TBeispiel& b : Beispiele(FBeispielOrdner))
            connect(beispiele->addAction(b.Titel), &QAction::triggered, this,
                    [this, pfad = b.Pfad] { platform::guarded([&] { SzenarioLaden(pfad); }); });
        beispiele->setEnabled(!beispiele->isEmpty());
        platform::Zoom::of(this)->AddTo(menue.get());
        FHilfe->AddTo(menue.get());
        // The unique_ptr deletes the menu once exec returns.
        menue->exec(mRouten->mapToGlobal(pos));
    });

    // The starting links count as known, so removing one later shows it as a cut link in the
    // pictures.
    LinksMerken(FBekannteLinks, mRouten->Text());
    // Sets the undo and redo controls from the first state.
    KnoepfeAktualisieren(Zustand());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // A memo or edit claims Ctrl+Z and the like for itself; the window's
    // shortcuts take them instead.
    if (event->type() == QEvent::ShortcutOverride && aZurueck) {
        // aZurueck is null until ZusatzErstellen has made the actions; only one-chord shortcuts
        // are compared, as a key event carries one combination.
        const QKeyCombination taste = static_cast<QKeyEvent*>(event)->keyCombination();
        for (const QAction* aktion :
             {aZurueck, aVor, aZurueckGanz, aVorGanz, aSpeichern, aLaden, aLinkState})
            for (const QKeySequence& folge : aktion->shortcuts())
                if (folge.count() == 1 && folge[0] == taste)
                    return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate()
{
    const QFont arial12 = platform::pointFont(QStringLiteral("Arial"), 12);
    FTitelNachbarn = NeuesLabel(this, QStringLiteral("FTitelNachbarn"), QStringLiteral("Nachbarn"),
                                arial12, 170, 50);
    FTitelRoutingTabelle = NeuesLabel(this, QStringLiteral("FTitelRoutingTabelle"),
                                      Beschriftung("Routing-\n\rtabelle"), arial12, 170, 162);
    FTitelVerschickt =
        NeuesLabel(this, QStringLiteral("FTitelVerschickt"),
                   Beschriftung("Routing-\n\rtabelle,\n\rverschickt"), arial12, 170, 374);

    const QFont arial15 = platform::pointFont(QStringLiteral("Arial"), 15);
    int v = kSpalteA;
    for (const TKnoten x : kAlleKnoten) {
        // The node letter stands 20 to the right of its column's left edge, above the memos.
        FKnoten[x] =
            NeuesLabel(this, MitKnoten("FKnoten", x), QString(QLatin1Char(x)), arial15, v + 20, 26);
        FNachbarn[x] = NeuesMemo(this, MitKnoten("FNachbarn", x), v, 50, kMemoBreite, 100);
        FRoutingTabelle[x] =
            NeuesMemo(this, MitKnoten("FRoutingTabelle", x), v, 162, kMemoBreite, 200);
        FVerschickt[x] = NeuesMemo(this, MitKnoten("FVerschickt", x), v, 374, kMemoBreite, 200);
        v += kSpaltenAbstand;
    }
}

void TForm1::FormDestroy()
{
    // The history and the pictures read the memos freed below.
    FVerlauf.reset();
    // Each window and memo pointer is nulled after deletion, so later checks see it as absent.
    delete FLinkStateFenster;
    FLinkStateFenster = nullptr;
    delete FNetzbild;
    FNetzbild = nullptr;
    for (const TKnoten x : kAlleKnoten) {
        delete FKnoten[x];
        FKnoten[x] = nullptr;
        delete FNachbarn[x];
        FNachbarn[x] = nullptr;
        delete FRoutingTabelle[x];
        FRoutingTabelle[x] = nullptr;
        delete FVerschickt[x];
        FVerschickt[x] = nullptr;
    }
}

// Pointers to the live memos, not copies: a step run on the result changes the window directly.
TTabellen TForm1::Tabellen() const
{
    TTabellen t;
    t.Routen = mRouten;
    for (const TKnoten x : kAlleKnoten) {
        t.Nachbarn[x] = FNachbarn[x];
        t.RoutingTabelle[x] = FRoutingTabelle[x];
        t.Verschickt[x] = FVerschickt[x];
    }
    // The Infinity text is read when the step asks for it, not when the tables are gathered.
    t.InfinityText = [edit = eInf] { return platform::toAnsi(edit->text()); };
    // False while the switch does not exist yet, during construction.
    t.SplitHorizon = cbSplitHorizon && cbSplitHorizon->isChecked();
    return t;
}

void TForm1::bNachbarnClick()
{
    // Each button runs its step inside Schritt, so the click becomes one step of the history.
    Schritt([this] { NachbarnEintragen(Tabellen()); });
}

void TForm1::bDirekteRoutenClick()
{
    Schritt([this] { DirekteRoutenEintragen(Tabellen()); });
}

void TForm1::bAltClick()
{
    Schritt([this] { TabellenVersenden(Tabellen()); });
}

void TForm1::bInfoClick()
{
    Schritt([this] { EmpfangeneTabellenVerarbeiten(Tabellen()); });
}

void TForm1::bTaktClick()
{
    Schritt([this] { RundeZaehlen(); });
}

void TForm1::RundeZaehlen()
{
    const TZustand vorher = Zustand();
    Runde(Tabellen());
    // NachRunde derives the round counter from the states before and after the round.
    FRunden = NachRunde(FRunden, vorher, Zustand());
}

void TForm1::VerbindungKappen(int zeile)
{
    // zeile is the line of the links list that the picture reports for the cut link.
    Schritt([this, zeile] { mRouten->SetText(OhneZeile(mRouten->Text(), zeile)); });
}

void TForm1::VerbindungZurueck(const AnsiString& link)
{
    Schritt([this, link] { mRouten->SetText(MitLink(mRouten->Text(), link)); });
}

void TForm1::bBisStabilClick()
{
    // Each round is a step of its own, and all of them one group, so that
    // they can be taken back one by one or at once.
    FVerlauf->GruppeBeginnen();
    // The guard ends the group even when a round raises, so the history is never left inside an
    // open group.
    const auto beenden = qScopeGuard([this] { FVerlauf->GruppeBeenden(); });
    BisStabil(
        [this] {
            // Goes through bTaktClick, so each round is a step of its own within the group;
            // FRunden goes back to BisStabil after each round.
            bTaktClick();
            return FRunden;
        },
        kHoechstRunden);
    KnoepfeAktualisieren(Zustand());
}

void TForm1::bRTLoeschenClick()
{
    Schritt([this] { RoutingTabellenLoeschen(Tabellen()); });
}

void TForm1::bSortierenClick()
{
    Schritt([this] { RoutingTabellenSortieren(Tabellen()); });
}

void TForm1::bAlleLoeschenClick()
{
    Schritt([this] { AlleTabellenLoeschen(Tabellen()); });
}

void TForm1::mRoutenExit()
{
    LinksBereinigen(*mRouten);
}

void TForm1::bNetzbildClick()
{
    // Created once and kept, so its connections are made only once and never doubled.
    if (!FNetzbild) {
        FNetzbild = new TNetzbild(this);
        platform::Zoom::follow(FNetzbild);
        connect(FNetzbild->bBisStabil, &QPushButton::clicked, this,
                platform::handler(this, &TForm1::bBisStabilClick));
        connect(FNetzbild->pZeichnung, &TNetzZeichnung::verbindungKappen, this,
                [this](int zeile) { platform::guarded([&] { VerbindungKappen(zeile); }); });
        connect(FNetzbild->pZeichnung, &TNetzZeichnung::verbindungZurueck, this,
                [this](const AnsiString& link) {
                    platform::guarded([&] { VerbindungZurueck(link); });
                });
    }
    const TZustand jetzt = Zustand();
    // Cut links are the known ones that the current links list no longer holds.
    FNetzbild->Zeigen(jetzt, FGeaenderteKnoten, GekappteLinks(FBekannteLinks, jetzt.Links));
    FNetzbild->show();
    FNetzbild->raise();
    FNetzbild->activateWindow();
}

void TForm1::bLinkStateClick()
{
    if (!FLinkStateFenster) {
        FLinkStateFenster = new TLinkStateFenster(this);
        platform::Zoom::follow(FLinkStateFenster);
        using platform::handler;
        TLinkStateFenster* f = FLinkStateFenster;
        connect(f->bLspErzeugen, &QPushButton::clicked, this,
                handler(this, &TForm1::bLspErzeugenClick));
        connect(f->bLspFluten, &QPushButton::clicked, this,
                handler(this, &TForm1::bLspFlutenClick));
        connect(f->bDijkstra, &QPushButton::clicked, this, handler(this, &TForm1::bDijkstraClick));
        connect(f->bDijkstraGanz, &QPushButton::clicked, this,
                handler(this, &TForm1::bDijkstraGanzClick));
        connect(f->bLsRoutingTabelle, &QPushButton::clicked, this,
                handler(this, &TForm1::bLsRoutingTabelleClick));
        connect(f->bVergleich, &QPushButton::clicked, this,
                handler(this, &TForm1::bVergleichClick));
        // A link cut in its picture is cut in the links list, as in the main picture.
        connect(f->pLsZeichnung, &TNetzZeichnung::verbindungKappen, this,
                [this](int zeile) { platform::guarded([&] { VerbindungKappen(zeile); }); });
        connect(f->pLsZeichnung, &TNetzZeichnung::verbindungZurueck, this,
                [this](const AnsiString& link) {
                    platform::guarded([&] { VerbindungZurueck(link); });
                });
    }
    const TZustand jetzt = Zustand();
    // The current link-state state also serves as the previous one, so nothing shows as changed on
    // opening.
    FLinkStateFenster->Zeigen(jetzt, jetzt.LinkState, GekappteLinks(FBekannteLinks, jetzt.Links));
    FLinkStateFenster->show();
    FLinkStateFenster->raise();
    FLinkStateFenster->activateWindow();
}

void TForm1::LinkStateSchritt(
    const std::function<QString(TLsZustand&, const TNachbarschaft&, std::int32_t)>& schritt)
{
    // schritt is taken by reference; Schritt runs it before LinkStateSchritt returns.
    Schritt([this, &schritt] {
        const std::int32_t infinity = platform::StrToInt(platform::toAnsi(eInf->text()));
        const TNachbarschaft netz = NachbarschaftAusLinks(mRouten->Text(), infinity);
        // The step works on a copy, and FLinkState is replaced only after it returns, so a step
        // that raises leaves FLinkState as it was.
        TLsZustand neu = FLinkState;
        FLsMeldung = schritt(neu, netz, infinity);
        FLinkState = std::move(neu);
    });
    // The message is shown after the history has recorded the step.
    if (FLinkStateFenster)
        FLinkStateFenster->Melden(FLsMeldung);
}

void TForm1::bLspErzeugenClick()
{
    LinkStateSchritt([](TLsZustand& z, const TNachbarschaft& netz, std::int32_t) {
        // The count of new LSPs goes into the message, e.g. "3 neue LSPs, zum Fluten bereit." for
        // three.
        const int neu = LspErzeugen(z, netz);
        return neu == 0 ? QStringLiteral("Kein Knoten hat neue Links: kein neues LSP.")
                        : QStringLiteral("%1 neue LSPs, zum Fluten bereit.").arg(neu);
    });
}

void TForm1::bLspFlutenClick()
{
    LinkStateSchritt([](TLsZustand& z, const TNachbarschaft& netz, std::int32_t) {
        const TFlutSchritt f = Fluten(z, netz);
        QString text = QStringLiteral("%1 LSPs verschickt: %2 neu, %3 verworfen.")
                           .arg(f.Nachrichten)
                           .arg(f.Angenommen)
                           .arg(f.Verworfen);
        if (FlutFertig(z, netz))
            text += QStringLiteral(" Die Flut ist fertig.");
        return text;
    });
}

void TForm1::bDijkstraClick()
{
    // Without the window, the first node takes the Dijkstra step.
    const TKnoten x = FLinkStateFenster ? FLinkStateFenster->Knoten() : kErsterKnoten;
    LinkStateSchritt([x](TLsZustand& z, const TNachbarschaft&, std::int32_t) {
        DijkstraSchritt(z, x);
        return QStringLiteral("Dijkstra für %1: Schritt %2.")
            .arg(QLatin1Char(x))
            .arg(z.DijkstraSchritte[x]);
    });
}

void TForm1::bDijkstraGanzClick()
{
    LinkStateSchritt([](TLsZustand& z, const TNachbarschaft&, std::int32_t) {
        DijkstraAlle(z);
        return QStringLiteral("Dijkstra für alle Knoten zu Ende gerechnet.");
    });
}

void TForm1::bLsRoutingTabelleClick()
{
    LinkStateSchritt([](TLsZustand& z, const TNachbarschaft&, std::int32_t infinity) {
        RoutingTabellenBilden(z, infinity);
        return QStringLiteral("Routingtabellen aus den Bäumen gebildet.");
    });
}

void TForm1::bVergleichClick()
{
    // The result has nowhere to show without the window.
    if (!FLinkStateFenster)
        return;
    // Runs on copies of the current state, so the window's tables stay as they are.
    const TVergleich v = Vergleichen(Zustand(), kHoechstRunden);
    FLinkStateFenster->ZeigeVergleich(VergleichTabelle(v));
}

void TForm1::bZurueckClick()
{
    if (!FVerlauf)
        return;
    // FIntern keeps the memo writes of the restore from being taken for typing.
    const QScopedValueRollback intern(FIntern, true);
    FVerlauf->Zurueck();
}

void TForm1::ZurueckGanzClick()
{
    if (!FVerlauf)
        return;
    const QScopedValueRollback intern(FIntern, true);
    FVerlauf->ZurueckGanz();
}

void TForm1::VorGanzClick()
{
    if (!FVerlauf)
        return;
    const QScopedValueRollback intern(FIntern, true);
    FVerlauf->VorGanz();
}

void TForm1::bVorClick()
{
    if (!FVerlauf)
        return;
    const QScopedValueRollback intern(FIntern, true);
    FVerlauf->Vor();
}

void TForm1::SzenarioSpeichernClick()
{
    // true asks for a save dialog.
    QString pfad = FDateiWahl(true);
    if (pfad.isEmpty())
        return;
    // The dialog has added it already; a chooser that hands back a bare name
    // still gets its scenario written as a text file.
    if (QFileInfo(pfad).suffix().isEmpty())
        pfad += QStringLiteral(".txt");
    SzenarioSpeichern(pfad);
}

void TForm1::SzenarioLadenClick()
{
    const QString pfad = FDateiWahl(false);
    if (!pfad.isEmpty())
        SzenarioLaden(pfad);
}

void TForm1::SzenarioSpeichern(const QString& pfad)
{
    if (!FVerlauf)
        return;
    {
        // A pending hand edit is closed first, so the file and the history hold the same state.
        const QScopedValueRollback intern(FIntern, true);
        FVerlauf->HandeingabeAbschliessen();
    }
    SzenarioSchreiben(pfad, Zustand());
    // Remembered so that the next dialog starts at this file.
    FLetzteDatei = pfad;
}

void TForm1::SzenarioLaden(const QString& pfad)
{
    if (!FVerlauf)
        return;
    // Read whole before anything changes: a bad file leaves the window as it is.
    TZustand neu = SzenarioLesen(pfad);
    // Links the loaded neighbour tables still know are added to the known links, so those missing
    // from the links list show as cut.
    LinksMerken(neu.Bekannt.Links, LinksAusNachbarn(neu.Nachbarn));
    const QScopedValueRollback intern(FIntern, true);
    FVerlauf->Laden(neu);
    FLetzteDatei = pfad;
}

TZustand TForm1::Zustand() const
{
    // The memos, the Infinity text and the switch give the tables; the window's own fields add the
    // rest.
    TZustand z = TabellenLesen(Tabellen(), eInf->text());
    z.Runden = FRunden;
    z.Bekannt.Links = FBekannteLinks;
    // Only the returned copy gains the current links; FBekannteLinks stays as it is in this const
    // method.
    LinksMerken(z.Bekannt.Links, z.Links);
    z.Blatt = FBlatt;
    z.LinkState = FLinkState;
    return z;
}

QString TForm1::StartPfad(bool speichern) const
{
    // With no file yet, saving starts at the dialog's default and loading in the examples folder.
    if (FLetzteDatei.isEmpty())
        return speichern ? QString() : FBeispielOrdner;
    // The worksheets lie where a user may not write: a copy goes home.
    if (speichern && !FBeispielOrdner.isEmpty() &&
        QFileInfo(FLetzteDatei).absolutePath() == QFileInfo(FBeispielOrdner).absoluteFilePath())
        return QDir::home().filePath(QFileInfo(FLetzteDatei).fileName());
    return FLetzteDatei;
}

void TForm1::SetzeZustand(const TZustand& zustand)
{
    TabellenSchreiben(Tabellen(), zustand);
    // Set only when different, so an equal text causes no textChanged and leaves the cursor where
    // it is.
    if (eInf->text() != zustand.Infinity)
        eInf->setText(zustand.Infinity);
    // toggled fires here when the value changes; its handler ignores it while FIntern is raised,
    // as it is around every history call made in this window.
    cbSplitHorizon->setChecked(zustand.SplitHorizon);
    FRunden = zustand.Runden;
    FBekannteLinks = zustand.Bekannt.Links;
    FBlatt = zustand.Blatt;
    FLinkState = zustand.LinkState;
}

void TForm1::Schritt(const std::function<void()>& schritt)
{
    if (!FVerlauf) {
        // Without a history, during construction or after FormDestroy, the step runs unrecorded.
        schritt();
        return;
    }
    const QScopedValueRollback intern(FIntern, true);
    FVerlauf->Schritt(schritt);
}

void TForm1::Gewechselt(TWechsel wechsel, const TZustand& vorher, const TZustand& nachher)
{
    // Known links follow the history, so taking back a cut restores the set as it was.
    FBekannteLinks = nachher.Bekannt.Links;
    // A hand edit has already lost its marks while it was typed.
    if (wechsel != TWechsel::Handeingabe) {
        // A loaded scenario is new throughout: marking all of it says nothing.
        const TMarken marken = wechsel == TWechsel::Laden ? TMarken{} : Markieren(vorher, nachher);
        for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
            ZeigeMarken(FNachbarn[x], marken.Nachbarn[x]);
            ZeigeMarken(FRoutingTabelle[x], marken.RoutingTabelle[x]);
            ZeigeMarken(FVerschickt[x], marken.Verschickt[x]);
        }
        FGeaenderteKnoten = marken.KnotenGeaendert;
        NetzbildAktualisieren(nachher);
        // After a load nothing counts as changed in link state; otherwise the previous link-state
        // state gives the marks.
        LinkStateAktualisieren(nachher,
                               wechsel == TWechsel::Laden ? nachher.LinkState : vorher.LinkState);
    }
    // Buttons are refreshed after every change, hand edits included.
    KnoepfeAktualisieren(nachher);
}

void TForm1::VonHandGeaendert(platform::TMemo* memo)
{
    // Changes the window makes itself, and any made before the history exists, are not typing.
    if (FIntern || !FVerlauf)
        return;
    if (memo)
        memo->setExtraSelections({});
    const TZustand jetzt = Zustand();
    // Links typed in become known, so deleting one later shows it as cut.
    LinksMerken(FBekannteLinks, jetzt.Links);
    KnoepfeAktualisieren(jetzt);
    NetzbildAktualisieren(jetzt);
    LinkStateAktualisieren(jetzt, jetzt.LinkState);
}

void TForm1::KnoepfeAktualisieren(const TZustand& jetzt)
{
    // Each button and its shortcut action are enabled together.
    const bool zurueck = FVerlauf && FVerlauf->KannZurueck(jetzt);
    const bool vor = FVerlauf && FVerlauf->KannVor(jetzt);
    bZurueck->setEnabled(zurueck);
    aZurueck->setEnabled(zurueck);
    bVor->setEnabled(vor);
    aVor->setEnabled(vor);
    aZurueckGanz->setEnabled(FVerlauf && FVerlauf->KannZurueckGanz(jetzt));
    aVorGanz->setEnabled(FVerlauf && FVerlauf->KannVorGanz(jetzt));
}

void TForm1::NetzbildAktualisieren(const TZustand& jetzt)
{
    // A hidden picture is skipped; bNetzbildClick redraws it when it is shown again.
    if (FNetzbild && FNetzbild->isVisible())
        FNetzbild->Zeigen(jetzt, FGeaenderteKnoten, GekappteLinks(FBekannteLinks, jetzt.Links));
}

void TForm1::LinkStateAktualisieren(const TZustand& jetzt, const TLsZustand& vorher)
{
    if (FLinkStateFenster && FLinkStateFenster->isVisible())
        FLinkStateFenster->Zeigen(jetzt, vorher, GekappteLinks(FBekannteLinks, jetzt.Links));
}
