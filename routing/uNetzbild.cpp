/*
 * Draws the network and turns mouse actions on it into choices and signals; TNetzbild frames the
 * drawing with the task's heading, a status line and a button. TNetzZeichnung keeps a copy of the
 * state, and Neuberechnen derives from its links list the live and cut links, keeps the nodes'
 * places while the network's shape stays, builds the chosen node's arrows from its routing table
 * and emits the status text. paintEvent draws in 100 % pixels scaled to the zoom, layer by layer:
 * tree, cut links, links, arrows, nodes. A press that moves drags a node; one that does not is a
 * click that cuts or restores a link, reports a node in tree mode, or chooses one.
 */
#include "uNetzbild.h"

#include "platform/ansi.h"
#include "platform/form.h"
#include "platform/zoom.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor kKante(0x70, 0x70, 0x70);
const QColor kPfeil(0x1f, 0x5f, 0xbf);
const QColor kUnendlich(0xc0, 0x30, 0x30);
const QColor kKnoten(0xe8, 0xe8, 0xe8);
const QColor kGeaendert(0xff, 0xb3, 0x47);
const QColor kGekappt(0xb0, 0xb0, 0xb0);
const QColor kBaum(0x2e, 0x9d, 0x3f, 0xa0);
// How far from its line a click still hits a link.
constexpr qreal kTrefferBreite = 10;

// The unit normal of the line from `von` to `nach`, turned a quarter to one side: from (0,0) to
// (10,0) it is (0,1). Two points on one place give (0,-1), so an offset along it stays defined.
QPointF Normale(QPointF von, QPointF nach)
{
    const QPointF d = nach - von;
    const qreal laenge = std::hypot(d.x(), d.y());
    if (laenge < 1e-6)
        return {0, -1};
    return {-d.y() / laenge, d.x() / laenge};
}

// Unit vector from `von` to `nach`, or (1,0) when both lie together, so nothing is divided by
// zero.
QPointF Richtung(QPointF von, QPointF nach)
{
    const QPointF d = nach - von;
    const qreal laenge = std::hypot(d.x(), d.y());
    if (laenge < 1e-6)
        return {1, 0};
    return d / laenge;
}

// The picture is drawn in 100 % pixels and shown at the program's zoom:
// its area and the mouse in those pixels.
QRectF Bildflaeche(const QWidget* bild)
{
    // At zoom 1.5 a widget of 540 × 370 pixels gives an area of 360 × 246.7.
    return {QPointF(0, 0), QSizeF(bild->size()) / platform::Zoom::factorFor(bild)};
}

QPointF Ort(const QWidget* bild, const QMouseEvent* event)
{
    return event->position() / platform::Zoom::factorFor(bild);
}

QSizeF SchildGroesse(const QPainter& p, const QString& text)
{
    const QFontMetricsF fm(p.font());
    // The text's size with 3 pixels on each side and 1 above and below.
    return {fm.horizontalAdvance(text) + 6, fm.height() + 2};
}

void Spitze(QPainter& p, QPointF spitze, QPointF richtung, const QColor& farbe)
{
    // A filled triangle with its point at `spitze`, 11 pixels long and 10 wide at its base.
    const QPointF n(-richtung.y(), richtung.x());
    const QPointF basis = spitze - richtung * 11;
    const QPolygonF dreieck({spitze, basis + n * 5, basis - n * 5});
    p.setPen(Qt::NoPen);
    p.setBrush(farbe);
    p.drawPolygon(dreieck);
}

// The heading above the picture: the title bold over the task.
QString Kopf(const TBlatt& blatt)
{
    QStringList teile;
    // Title and task are escaped because the heading label shows rich text; with both empty the
    // result is empty, which TNetzbild::Zeigen takes to hide the heading.
    if (!blatt.Titel.isEmpty())
        teile << QStringLiteral("<b>") + blatt.Titel.toHtmlEscaped() + QStringLiteral("</b>");
    if (!blatt.Aufgabe.isEmpty())
        teile << blatt.Aufgabe.toHtmlEscaped();
    return teile.join(QStringLiteral("<br>"));
}

QString Beschriftung(const TPfeil& pfeil)
{
    QStringList teile;
    // One destination and its cost per entry, as "C 3, D ∞".
    for (const TZiel& z : pfeil.Ziele)
        teile << QString(QLatin1Char(z.Ziel)) + QLatin1Char(' ') +
                     (z.Unendlich ? QStringLiteral("∞") : QString::number(z.Kosten));
    return teile.join(QStringLiteral(", "));
}

} // namespace

TNetzZeichnung::TNetzZeichnung(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pZeichnung"));
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x)
        FLage[x] = StandardLage(x);
    setMinimumSize(200, 150);
    setMouseTracking(false);
    Neuberechnen();
}

QSize TNetzZeichnung::sizeHint() const
{
    return platform::Zoom::scaled(this, QSize(540, 370));
}

void TNetzZeichnung::Zeigen(const TZustand& zustand, const TKnotenArray<bool>& geaendert,
                            const std::vector<AnsiString>& gekappt)
{
    FZustand = zustand;
    FGeaendert = geaendert;
    FGekappt = gekappt;
    Neuberechnen();
}

void TNetzZeichnung::ZeigeBaum(const std::vector<std::pair<TKnoten, TKnoten>>& kanten)
{
    // Tree mode: a click on a node is passed on through knotenGeklickt instead of choosing it, and
    // the given (node, predecessor) pairs are drawn as the tree.
    FBaumBild = true;
    FBaum = kanten;
    update();
}

void TNetzZeichnung::Waehlen(std::optional<TKnoten> knoten)
{
    FGewaehlt = knoten;
    Neuberechnen();
}

QString TNetzZeichnung::Status() const
{
    const QString blatt = BlattText(FZustand.Blatt);
    // With no chosen node, StatusText gets the first node and no arrows.
    return (blatt.isEmpty() ? QString() : blatt + QLatin1Char('\n')) +
           StatusText(FNetz, FGewaehlt.value_or(kErsterKnoten), FGewaehlt ? &FPfeile : nullptr) +
           QLatin1Char('\n') + RundenText(FZustand);
}

void TNetzZeichnung::Neuberechnen()
{
    FNetz = NetzAusLinks(FZustand.Links, FGekappt);
    // A network of another shape gets new places where a node would sit on
    // one of its links; until then the nodes stay where they were dragged.
    std::vector<TPaar> paare = Paare(FNetz);
    if (paare != FPaare) {
        // FPaare is updated even when the places stay, so the next comparison is against the
        // current shape.
        FPaare = std::move(paare);
        if (!KnotenAufLinks(FLage, FPaare).empty())
            FLage = Anordnung(FPaare);
    }
    // Arrows exist only for a chosen node, read from that node's routing table with the state's
    // Infinity as the unreachable cost.
    FPfeile = FGewaehlt ? PfeileAusTabelle(FZustand.RoutingTabelle[*FGewaehlt],
                                           platform::toAnsi(FZustand.Infinity))
                        : TPfeilModell{};
    emit statusGeaendert(Status());
    update();
}

std::optional<TKnoten> TNetzZeichnung::KnotenBei(QPointF punkt) const
{
    // The one drawn last lies on top.
    for (TKnoten x = kLetzterKnoten; x >= kErsterKnoten; --x) {
        const QPointF d = punkt - FLage[x];
        if (std::hypot(d.x(), d.y()) <= kRadius)
            return x;
    }
    return std::nullopt;
}

QPainterPath TNetzZeichnung::Weg(const TVerbindung& v, QPointF* schild) const
{
    // `schild` receives the centre of the cost box and is written unchecked, so it must not be
    // null.
    const QPointF a = FLage[v.Von];
    const QPointF b = FLage[v.Nach];
    QPainterPath weg;
    if (v.Von == v.Nach) {
        // Loops stack above their node, each further loop on the same node 6 larger in radius: 12,
        // 18, 24.
        const qreal r = 12 + v.Nummer * 6;
        const QPointF mitte = a - QPointF(0, kRadius + r - 4);
        weg.addEllipse(mitte, r, r);
        *schild = mitte - QPointF(0, r);
    } else {
        // Parallel links spread 24 apart around the straight line: with three, Nummer 0, 1, 2
        // gives -24, 0 and 24. The control point sits at twice the offset because a quadratic
        // curve reaches half way to it at its middle, so the curve and its cost box both lie at
        // the offset.
        const qreal versatz = (v.Nummer - (v.Anzahl - 1) / 2.0) * 24;
        const QPointF n = Normale(a, b);
        const QPointF mitte = (a + b) / 2;
        weg.moveTo(a);
        weg.quadTo(mitte + n * versatz * 2, b);
        *schild = mitte + n * versatz;
    }
    return weg;
}

std::optional<TNetzZeichnung::TTreffer> TNetzZeichnung::VerbindungBei(QPointF punkt) const
{
    // Hits within 5 pixels either side of a link's path. Live links are tried before cut ones, so
    // where both lie under the click the live one is found; the index counts in whichever list it
    // came from.
    QPainterPathStroker stift;
    stift.setWidth(kTrefferBreite);
    QPointF schild;
    auto trifft = [&](const TVerbindung& v) {
        return stift.createStroke(Weg(v, &schild)).contains(punkt);
    };
    for (std::size_t i = 0; i < FNetz.Verbindungen.size(); ++i)
        if (trifft(FNetz.Verbindungen[i]))
            return TTreffer{i, false};
    for (std::size_t i = 0; i < FNetz.Gekappt.size(); ++i)
        if (trifft(FNetz.Gekappt[i]))
            return TTreffer{i, true};
    return std::nullopt;
}

// Readable over lines, and whole at the picture's edges.
void TNetzZeichnung::Schild(QPainter& p, QPointF mitte, const QString& text, const QColor& farbe)
{
    const QSizeF groesse = SchildGroesse(p, text);
    // The box is centred on `mitte` and moved wholly into the picture; its frame is kept in
    // FSchilder, which paintEvent empties first.
    const QRectF rahmen =
        ImBild(QRectF(mitte - QPointF(groesse.width() / 2, groesse.height() / 2), groesse),
               Bildflaeche(this));
    FSchilder.push_back(rahmen);
    p.setPen(QPen(farbe, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(rahmen, 3, 3);
    p.setPen(farbe);
    p.drawText(rahmen, Qt::AlignCenter, text);
}

void TNetzZeichnung::paintEvent(QPaintEvent*)
{
    FSchilder.clear();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The white fill covers the widget in its own pixels, before the scale; everything after is
    // drawn in 100 % pixels.
    p.fillRect(rect(), Qt::white);
    const qreal zoom = platform::Zoom::factorFor(this);
    p.scale(zoom, zoom);
    p.setFont(platform::pixelFont(QStringLiteral("Arial"), 12));

    // The tree wide under the links' lines, so that their costs stay readable.
    p.setPen(QPen(kBaum, 9, Qt::SolidLine, Qt::RoundCap));
    for (const auto& [knoten, vorgaenger] : FBaum)
        p.drawLine(FLage[vorgaenger], FLage[knoten]);

    // Links, parallel ones bent apart, a link of a node to itself as a loop above it.
    // Cut links dashed in grey, below the others.
    for (const bool gekappt : {true, false}) {
        for (const TVerbindung& v : gekappt ? FNetz.Gekappt : FNetz.Verbindungen) {
            const QColor farbe = gekappt ? kGekappt : kKante;
            p.setPen(QPen(farbe, 2, gekappt ? Qt::DashLine : Qt::SolidLine));
            p.setBrush(Qt::NoBrush);
            QPointF schild;
            p.drawPath(Weg(v, &schild));
            Schild(p, schild, QString::number(v.Kosten), farbe);
        }
    }

    // Where the chosen node sends each destination: one arrow a next hop.
    if (FGewaehlt) {
        const QPointF x = FLage[*FGewaehlt];
        for (const TPfeil& pfeil : FPfeile.Pfeile) {
            const QColor farbe = pfeil.NurUnendlich() ? kUnendlich : kPfeil;
            QPen stift(farbe, 2.5);
            if (pfeil.NurUnendlich())
                stift.setStyle(Qt::DashLine);
            p.setPen(stift);
            p.setBrush(Qt::NoBrush);
            QPointF schild;
            if (pfeil.Ueber == *FGewaehlt) {
                const QPointF mitte = x + QPointF(0, kRadius + 10);
                // Qt counts angles in sixteenths of a degree: the arc starts at 150° and runs
                // 240°, a loop under the node for a next hop that is the node itself.
                p.drawArc(QRectF(mitte - QPointF(14, 14), QSizeF(28, 28)), 150 * 16, 240 * 16);
                schild = mitte + QPointF(0, 26);
            } else {
                const QPointF y = FLage[pfeil.Ueber];
                const QPointF r = Richtung(x, y);
                // Each arrow is shifted 7 pixels to one side; the normal from x to y points
                // opposite to that from y to x, so arrows both ways between two nodes lie side by
                // side.
                const QPointF n = Normale(x, y) * 7;
                const QPointF anfang = x + r * kRadius + n;
                const QPointF ende = y - r * (kRadius + 2) + n;
                // The shaft stops 8 pixels before the point, inside the 11-pixel head.
                p.drawLine(anfang, ende - r * 8);
                Spitze(p, ende, r, farbe);
                // Beside the arrow, far enough out that the box clears the
                // link and its cost in the middle.
                const QSizeF groesse = SchildGroesse(p, Beschriftung(pfeil));
                const QPointF seite = Normale(x, y);
                // The box moves out by 12 plus half its extent across the line: on a level link
                // half its height, on an upright one half its width.
                const qreal abstand = 7 + 5 + std::abs(seite.x()) * groesse.width() / 2 +
                                      std::abs(seite.y()) * groesse.height() / 2;
                schild = (anfang + ende) / 2 + seite * abstand;
            }
            Schild(p, schild, Beschriftung(pfeil), farbe);
        }
    }

    // Nodes on top.
    QFont buchstabe = platform::pixelFont(QStringLiteral("Arial"), 16, true);
    p.setFont(buchstabe);
    for (TKnoten k = kErsterKnoten; k <= kLetzterKnoten; ++k) {
        const bool gewaehlt = FGewaehlt == k;
        // A chosen node gets a thicker blue ring, a changed one an orange fill, and a node with no
        // links a grey letter.
        p.setPen(gewaehlt ? QPen(kPfeil, 3) : QPen(Qt::black, 1.5));
        p.setBrush(FGeaendert[k] ? kGeaendert : kKnoten);
        p.drawEllipse(FLage[k], kRadius, kRadius);
        p.setPen(FNetz.Grad[k] > 0 ? Qt::black : Qt::gray);
        p.drawText(QRectF(FLage[k] - QPointF(kRadius, kRadius), QSizeF(2 * kRadius, 2 * kRadius)),
                   Qt::AlignCenter, QString(QLatin1Char(k)));
    }
}

void TNetzZeichnung::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FGezogen = KnotenBei(Ort(this, event));
    if (FGezogen)
        FGriff = FLage[*FGezogen] - Ort(this, event);
    FDruck = Ort(this, event);
    FBewegt = false;
}

void TNetzZeichnung::mouseMoveEvent(QMouseEvent* event)
{
    if (!FGezogen || !(event->buttons() & Qt::LeftButton))
        return;
    // Below the platform's drag distance the press still counts as a click.
    if ((Ort(this, event) - FDruck).manhattanLength() >= QApplication::startDragDistance())
        FBewegt = true;
    if (!FBewegt)
        return;
    const QPointF ziel = Ort(this, event) + FGriff;
    // The clamp keeps the whole circle inside the picture; the max keeps the upper bound no less
    // than the lower, which std::clamp requires, even in a picture narrower than a node.
    FLage[*FGezogen] = QPointF(
        std::clamp(ziel.x(), kRadius, std::max(kRadius, Bildflaeche(this).width() - kRadius)),
        std::clamp(ziel.y(), kRadius, std::max(kRadius, Bildflaeche(this).height() - kRadius)));
    update();
}

void TNetzZeichnung::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press that did not move is a click: it chooses the node, or clears
    // the choice on the node chosen or beside all nodes.
    // A click on a link beside the nodes cuts it, or puts a cut one back.
    if (!FBewegt) {
        // A node under the click wins over a link, so links are only tested beside the nodes.
        const std::optional<TKnoten> knoten = KnotenBei(Ort(this, event));
        const std::optional<TTreffer> treffer =
            knoten ? std::nullopt : VerbindungBei(Ort(this, event));
        if (treffer && treffer->Gekappt) {
            // Built from FGekappt in its order.
            if (treffer->Index < FGekappt.size())
                emit verbindungZurueck(FGekappt[treffer->Index]);
        } else if (treffer) {
            emit verbindungKappen(FNetz.Verbindungen[treffer->Index].Zeile);
        } else if (FBaumBild) {
            if (knoten)
                emit knotenGeklickt(*knoten);
        } else {
            // Clicking the chosen node again, or beside all nodes, gives nullopt and clears the
            // choice.
            Waehlen(knoten == FGewaehlt ? std::nullopt : knoten);
        }
    }
    FGezogen.reset();
    FBewegt = false;
}

TNetzbild::TNetzbild(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Netzbild"));
    setWindowTitle(QStringLiteral("Wegtafel – Netz"));
    setAttribute(Qt::WA_QuitOnClose, false);
    lBlatt = new QLabel(this);
    lBlatt->setObjectName(QStringLiteral("lBlatt"));
    lBlatt->setWordWrap(true);
    lBlatt->setTextFormat(Qt::RichText);
    lBlatt->hide();
    pZeichnung = new TNetzZeichnung(this);
    lStatus = new QLabel(this);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    lStatus->setWordWrap(true);
    // It quotes what was typed and what a file said, markup and all.
    lStatus->setTextFormat(Qt::PlainText);
    // The constructor's first status was emitted before the connect below, so the label is filled
    // here.
    lStatus->setText(pZeichnung->Status());
    bBisStabil = new QPushButton(QStringLiteral("bis stabil"), this);
    bBisStabil->setObjectName(QStringLiteral("bBisStabil"));
    bBisStabil->setToolTip(
        QStringLiteral("RT-Update, bis eine Runde keine Routingtabelle mehr ändert "
                       "(höchstens 100 Runden); jede Runde lässt sich einzeln zurücknehmen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(lBlatt);
    layout->addWidget(pZeichnung, 1);
    auto* unten = new QHBoxLayout;
    unten->addWidget(lStatus, 1);
    unten->addWidget(bBisStabil, 0, Qt::AlignBottom);
    layout->addLayout(unten);
    connect(pZeichnung, &TNetzZeichnung::statusGeaendert, lStatus, &QLabel::setText);
}

void TNetzbild::Zeigen(const TZustand& zustand, const TKnotenArray<bool>& geaendert,
                       const std::vector<AnsiString>& gekappt)
{
    pZeichnung->Zeigen(zustand, geaendert, gekappt);
    lBlatt->setText(Kopf(zustand.Blatt));
    // An empty heading is hidden so it takes no room above the picture.
    lBlatt->setVisible(!lBlatt->text().isEmpty());
}
