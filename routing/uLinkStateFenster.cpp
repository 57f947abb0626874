/*
 * Builds the link-state window and shows one TZustand in it: buttons down the left in the order a
 * router takes them, a node chooser, a column per node with a read-only memo for its database and
 * one for its routing table, the network picture and the chosen node's Dijkstra as text. Zeigen
 * keeps a copy of the state, refreshes the memos, marks their lines changed since `vorher` and
 * tells the picture which nodes changed; it then calls KnotenZeigen, which also runs whenever the
 * chooser changes and redraws the chosen node's Dijkstra and tree. The buttons are made here, but
 * nothing in this file connects them.
 */
#include "uLinkStateFenster.h"

#include "uMarken.h"
#include "uNetzbild.h"

#include "platform/form.h"
#include "platform/memo.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Node x's column starts at kSpalte + (x - kErsterKnoten) * kSpaltenAbstand; a memo 100 wide in a
// 106 pitch leaves 6 pixels between columns, so the third node's memo spans 392 to 492.
constexpr int kSpalte = 180;
constexpr int kSpaltenAbstand = 106;
constexpr int kMemoBreite = 100;

// All buttons share left edge 16 and a 140 × 25 size; only `top` differs, and the callers space
// them 32 apart, with wider gaps around the chooser and before Vergleich.
QPushButton* NeuerKnopf(QWidget* parent, const QString& name, const QString& text, int top,
                        const QString& tipp)
{
    auto* knopf = new QPushButton(text, parent);
    knopf->setObjectName(name);
    knopf->setGeometry(16, top, 140, 25);
    knopf->setToolTip(tipp);
    return knopf;
}

// Each memo's object name joins the field and the node's letter, as in FLsdb[B], so every memo of
// the two arrays has a name of its own.
platform::TMemo* NeuesMemo(QWidget* parent, const char* feld, TKnoten x, int top, int hoehe)
{
    auto* memo = new platform::TMemo(parent);
    memo->setObjectName(QString::fromLatin1(feld) + QLatin1Char('[') + QLatin1Char(x) +
                        QLatin1Char(']'));
    memo->setReadOnly(true);
    memo->setGeometry(kSpalte + (x - kErsterKnoten) * kSpaltenAbstand, top, kMemoBreite, hoehe);
    return memo;
}

// One Dijkstra entry as letter, cost and first hop, e.g. "C 5 über B"; the source's own entry has
// no first hop and shows only its letter and cost.
QString Eintrag(const TDijkstraEintrag& e, TKnoten quelle)
{
    QString s = QString(QLatin1Char(e.Knoten)) + QLatin1Char(' ') + QString::number(e.Kosten);
    if (e.Knoten != quelle)
        s += QStringLiteral(" über ") + QLatin1Char(e.Ueber);
    return s;
}

} // namespace

QString DijkstraText(const TDijkstra& d, TKnoten knoten)
{
    // Before the first step only one line comes back; after it, three: the step, with " (fertig)"
    // once nothing is tentative, the permanent entries in the order taken, and the tentative ones
    // as stored, or a dash when there are none.
    if (d.Schritte == 0)
        return QStringLiteral("Dijkstra für %1: noch kein Schritt.").arg(QLatin1Char(knoten));
    QStringList permanent;
    for (const TDijkstraEintrag& e : d.Permanent)
        permanent << Eintrag(e, knoten);
    QStringList vorlaeufig;
    for (const TDijkstraEintrag& e : d.Vorlaeufig)
        vorlaeufig << Eintrag(e, knoten);
    return QStringLiteral("Dijkstra für %1, Schritt %2%3\nPermanent: %4\nVorläufig: %5")
        .arg(QLatin1Char(knoten))
        .arg(d.Schritte)
        .arg(d.Fertig() ? QStringLiteral(" (fertig)") : QString())
        .arg(permanent.join(QStringLiteral(", ")),
             vorlaeufig.isEmpty() ? QStringLiteral("–") : vorlaeufig.join(QStringLiteral(", ")));
}

TLinkStateFenster::TLinkStateFenster(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("LinkState"));
    setWindowTitle(QStringLiteral("Wegtafel – Link State"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(platform::windowFont());
    // The width 180 + 7 · 106 + 10 = 932 holds seven memo columns; lDijkstra and mVergleich below
    // take their widths from width(), so the resize has to come first.
    resize(kSpalte + 7 * kSpaltenAbstand + 10, 720);

    // In the order a router takes them.
    bLspErzeugen =
        NeuerKnopf(this, QStringLiteral("bLspErzeugen"), QStringLiteral("LSP erzeugen"), 50,
                   QStringLiteral("Jeder Knoten packt seine Links mit einer neuen "
                                  "Sequenznummer in sein LSP, wenn sie sich "
                                  "geändert haben"));
    bLspFluten = NeuerKnopf(
        this, QStringLiteral("bLspFluten"), QStringLiteral("LSPs fluten"), 82,
        QStringLiteral("Ein Schritt: jeder Knoten gibt, was er zuletzt neu bekam, an seine "
                       "übrigen Nachbarn weiter"));
    auto* lKnoten = new QLabel(QStringLiteral("Knoten:"), this);
    lKnoten->setObjectName(QStringLiteral("lKnoten"));
    lKnoten->setGeometry(16, 124, 60, 21);
    cbKnoten = new QComboBox(this);
    cbKnoten->setObjectName(QStringLiteral("cbKnoten"));
    // The items follow kAlleKnoten, so index i stands for node kErsterKnoten + i, which Knoten()
    // and the picture's click handler both rely on.
    for (const TKnoten x : kAlleKnoten)
        cbKnoten->addItem(QString(QLatin1Char(x)));
    cbKnoten->setGeometry(80, 122, 76, 24);
    lKnoten->setBuddy(cbKnoten);
    bDijkstra = NeuerKnopf(
        this, QStringLiteral("bDijkstra"), QStringLiteral("Dijkstra"), 152,
        QStringLiteral("Ein Schritt Dijkstra für den gewählten Knoten: der billigste vorläufige "
                       "Knoten wird permanent"));
    bDijkstraGanz =
        NeuerKnopf(this, QStringLiteral("bDijkstraGanz"), QStringLiteral("Dijkstra ganz"), 184,
                   QStringLiteral("Dijkstra für alle Knoten bis zum Ende"));
    bLsRoutingTabelle =
        NeuerKnopf(this, QStringLiteral("bLsRoutingTabelle"), QStringLiteral("Routing-Tabelle"),
                   216, QStringLiteral("Jeder Knoten bildet seine Routingtabelle aus seinem Baum"));
    bVergleich =
        NeuerKnopf(this, QStringLiteral("bVergleich"), QStringLiteral("Vergleich"), 264,
                   QStringLiteral("Distanzvektor und Link State vom selben Stand aus bis stabil, "
                                  "ohne die Tabellen zu ändern"));
    lLsMeldung = new QLabel(this);
    lLsMeldung->setObjectName(QStringLiteral("lLsMeldung"));
    lLsMeldung->setWordWrap(true);
    lLsMeldung->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lLsMeldung->setGeometry(16, 296, 150, 50);

    const QFont arial12 = platform::pointFont(QStringLiteral("Arial"), 12);
    lLsdb = new QLabel(QStringLiteral("Link-State-Datenbank (Knoten, Sequenznummer, Nachbarn "
                                      "mit Kosten)"),
                       this);
    lLsdb->setObjectName(QStringLiteral("lLsdb"));
    lLsdb->setFont(arial12);
    lLsdb->move(kSpalte, 8);
    lLsdb->adjustSize();
    const QFont arial15 = platform::pointFont(QStringLiteral("Arial"), 15);
    for (const TKnoten x : kAlleKnoten) {
        auto* buchstabe = new QLabel(QString(QLatin1Char(x)), this);
        buchstabe->setObjectName(QStringLiteral("FLsKnoten[") + QLatin1Char(x) + QLatin1Char(']'));
        buchstabe->setFont(arial15);
        // Centres the letter over its memo: column start plus half the memo width, less 6 so the
        // letter itself sits near the middle.
        buchstabe->move(kSpalte + (x - kErsterKnoten) * kSpaltenAbstand + kMemoBreite / 2 - 6, 28);
        buchstabe->adjustSize();
        FLsKnoten[x] = buchstabe;
        FLsdb[x] = NeuesMemo(this, "FLsdb", x, 56, 118);
        FLsRouting[x] = NeuesMemo(this, "FLsRouting", x, 206, 118);
    }
    lLsRouting = new QLabel(QStringLiteral("Routingtabelle aus dem Baum"), this);
    lLsRouting->setObjectName(QStringLiteral("lLsRouting"));
    lLsRouting->setFont(arial12);
    lLsRouting->move(kSpalte, 180);
    lLsRouting->adjustSize();

    pLsZeichnung = new TNetzZeichnung(this);
    pLsZeichnung->setObjectName(QStringLiteral("pLsZeichnung"));
    // The size the main window's picture asks for: the nodes' places fit it.
    pLsZeichnung->setGeometry(QRect(QPoint(16, 340), QSize(540, 370)));
    // An empty tree puts the picture into tree mode from the start, so a click on a node comes
    // back through knotenGeklickt instead of choosing it inside the picture.
    pLsZeichnung->ZeigeBaum({});
    lDijkstra = new QLabel(this);
    lDijkstra->setObjectName(QStringLiteral("lDijkstra"));
    lDijkstra->setWordWrap(true);
    lDijkstra->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lDijkstra->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lDijkstra->setGeometry(570, 340, width() - 580, 86);
    mVergleich = new QPlainTextEdit(this);
    mVergleich->setObjectName(QStringLiteral("mVergleich"));
    mVergleich->setReadOnly(true);
    mVergleich->setPlaceholderText(
        QStringLiteral("„Vergleich“: die Zahlen beider Verfahren, als Tabelle zum Kopieren"));
    // Tab stops and no wrapping keep each row of the comparison table on one line with its columns
    // aligned.
    mVergleich->setTabStopDistance(125);
    mVergleich->setLineWrapMode(QPlainTextEdit::NoWrap);
    mVergleich->setGeometry(570, 432, width() - 580, 278);

    connect(cbKnoten, &QComboBox::currentIndexChanged, this, [this] { KnotenZeigen(); });
    // A click on a node sets the chooser, whose index change then calls KnotenZeigen; a click on
    // the node already chosen changes no index and redraws nothing.
    connect(pLsZeichnung, &TNetzZeichnung::knotenGeklickt, this,
            [this](TKnoten x) { cbKnoten->setCurrentIndex(x - kErsterKnoten); });
}

TKnoten TLinkStateFenster::Knoten() const
{
    // An empty chooser reports index -1, which the max turns into the first node.
    return static_cast<TKnoten>(kErsterKnoten + std::max(0, cbKnoten->currentIndex()));
}

void TLinkStateFenster::Zeigen(const TZustand& zustand, const TLsZustand& vorher,
                               const std::vector<AnsiString>& gekappt)
{
    FZustand = zustand;
    const TLsZustand& ls = zustand.LinkState;
    for (const TKnoten x : kAlleKnoten) {
        // A memo gets new text only when it differs, but its marks are set every time, so marks
        // from an earlier step are replaced even on an unchanged memo.
        const AnsiString db = DatenbankText(ls.Datenbank[x]);
        if (FLsdb[x]->Text() != db)
            FLsdb[x]->SetText(db);
        if (FLsRouting[x]->Text() != ls.Routing[x])
            FLsRouting[x]->SetText(ls.Routing[x]);
        ZeigeMarken(FLsdb[x], GeaenderteZeilen(DatenbankText(vorher.Datenbank[x]), db));
        ZeigeMarken(FLsRouting[x], GeaenderteZeilen(vorher.Routing[x], ls.Routing[x]));
    }
    // A node counts as changed for the picture when its database or its routing table differs from
    // `vorher`.
    TKnotenArray<bool> geaendert;
    for (const TKnoten x : kAlleKnoten)
        geaendert[x] = ls.Datenbank[x] != vorher.Datenbank[x] || ls.Routing[x] != vorher.Routing[x];
    pLsZeichnung->Zeigen(zustand, geaendert, gekappt);
    KnotenZeigen();
}

void TLinkStateFenster::KnotenZeigen()
{
    const TKnoten x = Knoten();
    const TLsZustand& ls = FZustand.LinkState;
    // The state keeps only each node's count of Dijkstra steps, so the tree is rebuilt here from
    // the database up to that count; this reads FZustand, so Zeigen must store the state before
    // calling KnotenZeigen.
    const TDijkstra d = DijkstraNach(ls.Datenbank[x], x, ls.DijkstraSchritte[x]);
    lDijkstra->setText(DijkstraText(d, x));
    pLsZeichnung->ZeigeBaum(BaumKanten(d));
}

void TLinkStateFenster::Melden(const QString& text)
{
    lLsMeldung->setText(text);
}

void TLinkStateFenster::ZeigeVergleich(const QString& tabelle)
{
    mVergleich->setPlainText(tabelle);
}
