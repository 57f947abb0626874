#include "uLeitungsbild.h"

#include "mTNetzHW.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace station {
namespace {

// Redraws while the window shows: a little above 25 a second.
constexpr int kTaktMs = 33;
// The list follows every that many redraws.
constexpr int kListeJeTakte = 6;

// The diagram's rows, in pixels from its top; the left margin names them.
constexpr int kRand = 64;
constexpr int kAchseUnten = 18;
constexpr int kHoch = 30; // the line's on level
constexpr int kTief = 66; // its off level
constexpr int kLesenOben = 72;
constexpr int kLesenUnten = 82;
constexpr int kRahmenOben = 90;
constexpr int kRahmenHoehe = 26;
constexpr int kBitsOben = 118;
constexpr int kBitsHoehe = 14;
constexpr int kHoehe = 136;

// Frames and reads that begin this long before the stretch may still reach
// into it (a preamble's 41 bits at 10 bit/s and more).
constexpr Zeit kVorlauf = 5 * TLeitungsverlauf::kSekunde;

const QColor kFarbeStart(150, 150, 150);
const QColor kFarbeZiel(78, 121, 167);
const QColor kFarbeQuelle(89, 161, 79);
const QColor kFarbeDaten(242, 142, 43);
const QColor kFarbePruefcode(176, 122, 161);
const QColor kFarbeBeschaedigt(225, 87, 89);
const QColor kFarbePraeambel(205, 205, 205);
const QColor kFarbeLinie(20, 40, 90);
const QColor kFarbeFlaeche(200, 215, 240);
const QColor kFarbeKollision(220, 0, 0);

// Maps instants to x and back within the drawing area.
struct Skala
{
    double x0;
    double breite;
    Zeit links;
    Zeit spanne;
    double x(Zeit t) const
    {
        return x0 + static_cast<double>(t - links) * breite / static_cast<double>(spanne);
    }
    Zeit zeit(double x) const
    {
        return links + static_cast<Zeit>((x - x0) * static_cast<double>(spanne) / breite);
    }
    double pixel(Zeit dauer) const
    {
        return static_cast<double>(dauer) * breite / static_cast<double>(spanne);
    }
};

double yVon(const QRect& f, bool pegel)
{
    return f.top() + (pegel ? kHoch : kTief);
}

// The first of the texts, longest first, that fits the width, or none. The
// shortest is measured first: most boxes take none.
QString passend(const QFontMetrics& fm, double breite, std::initializer_list<QString> texte)
{
    auto passt = [&](const QString& t) { return fm.horizontalAdvance(t) + 4 <= breite; };
    if (breite < 8 || !passt(*std::prev(texte.end())))
        return {};
    for (const QString& t : texte) {
        if (passt(t))
            return t;
    }
    return {};
}

// 1, 2 or 5 times a power of ten nanoseconds, at least mindestens.
Zeit runderSchritt(double mindestens)
{
    Zeit schritt = 1;
    for (;;) {
        for (const Zeit f : {1, 2, 5}) {
            if (static_cast<double>(schritt * f) >= mindestens)
                return schritt * f;
        }
        schritt *= 10;
    }
}

void zeichneAchse(QPainter& p, const QRect& f, const TLeitungsverlauf& v, const Skala& s)
{
    const Zeit schritt = runderSchritt(110.0 * static_cast<double>(s.spanne) / s.breite);
    const Zeit rechts = s.links + s.spanne;
    Zeit t = (s.links / schritt) * schritt;
    if (t < s.links)
        t += schritt;
    p.setFont([&] {
        QFont font = p.font();
        font.setPixelSize(10);
        return font;
    }());
    for (; t <= rechts; t += schritt) {
        const double x = s.x(t);
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(x, f.top() + kAchseUnten), QPointF(x, f.top() + kHoehe));
        QString text = v.Uhrzeit(t, schritt < kMs);
        if (schritt >= 1000 * kMs)
            text.truncate(8);
        p.setPen(Qt::darkGray);
        p.drawText(QPointF(x + 2, f.top() + kAchseUnten - 5), text);
    }
}

// The level as filled runs and 2-pixel lines, all as rectangles: the
// cheapest thing a raster engine draws, and no stroking of long paths.
void zeichnePegel(QPainter& p, const QRect& f, const TLeitungsverlauf& v, const Skala& s)
{
    const auto& flanken = v.Flanken();
    const Zeit rechts = s.links + s.spanne;
    const double oben = yVon(f, true);
    const double unten = yVon(f, false);
    auto lauf = [&](double x0, double x1, bool pegel) {
        if (x1 <= x0)
            return;
        if (pegel)
            p.fillRect(QRectF(x0, oben, x1 - x0, unten - oben), kFarbeFlaeche);
        p.fillRect(QRectF(x0, yVon(f, pegel) - 1, x1 - x0, 2), kFarbeLinie);
    };
    auto kante = [&](double x) {
        p.fillRect(QRectF(x - 1, oben - 1, 2, unten - oben + 2), kFarbeLinie);
    };
    for (const Abschnitt& abschnitt : v.Abdeckung()) {
        const Zeit a = std::max(abschnitt.von, s.links);
        const Zeit b = std::min(abschnitt.bis, rechts);
        if (a >= b)
            continue;
        bool pegel = v.PegelBei(a);
        double x = s.x(a);
        std::size_t i = v.ErsteFlankeNach(a);
        while (i < flanken.size() && flanken[i].zeit <= b) {
            const double xf = s.x(flanken[i].zeit);
            // All changes within this pixel column at once: the rest of a
            // dense stretch costs a search per column, not a step per change.
            const Zeit spaltenende = std::min(s.zeit(std::floor(xf) + 1.0), b);
            const std::size_t j = std::max(v.ErsteFlankeNach(spaltenende), i + 1);
            const bool danach = flanken[j - 1].pegel;
            lauf(x, xf, pegel);
            if (j - i > 1) {
                // Both levels within the column.
                p.fillRect(QRectF(std::floor(xf), oben, 1, unten - oben), kFarbeFlaeche);
                kante(xf);
                x = std::floor(xf) + 1.0;
            } else {
                kante(xf);
                x = xf;
            }
            pegel = danach;
            i = j;
        }
        lauf(x, s.x(b), pegel);
    }
}

bool abgedeckt(const TLeitungsverlauf& v, Zeit t)
{
    return std::any_of(v.Abdeckung().begin(), v.Abdeckung().end(),
                       [t](const Abschnitt& a) { return a.von <= t && t <= a.bis; });
}

// The receiver's reads as ticks; where nothing records the line, what the
// reads tell of its level: on at the start, and each bit as read.
void zeichneLesungen(QPainter& p, const QRect& f, const TLeitungsverlauf& v, const Skala& s)
{
    const auto& lesungen = v.Lesungen();
    const Zeit rechts = s.links + s.spanne;
    auto it = std::lower_bound(lesungen.begin(), lesungen.end(), s.links - kVorlauf,
                               [](const Empfangslesung& l, Zeit t) { return l.start < t; });
    const QPen an(QColor(20, 110, 120), 1);
    const QPen aus(QColor(150, 150, 150), 1);
    for (; it != lesungen.end() && it->start <= rechts; ++it) {
        const Empfangslesung& l = *it;
        if (l.lesezeit.back() < s.links)
            continue;
        const double bit = s.pixel(l.bitzeit);
        const bool bekannt = abgedeckt(v, l.start);
        if (!bekannt) {
            p.setPen(QPen(kFarbeLinie, 1.5));
            const double x = s.x(l.start);
            p.drawLine(QPointF(x, yVon(f, false)), QPointF(x, yVon(f, true)));
            p.drawLine(QPointF(x, yVon(f, true)),
                       QPointF(x + std::min(bit / 2, 6.0), yVon(f, true)));
        }
        if (bit < 3 && bekannt)
            continue; // ticks closer than that are a grey smear
        for (std::size_t k = 0; k < l.lesezeit.size(); ++k) {
            const double x = s.x(l.lesezeit[k]);
            p.setPen(l.pegel[k] ? an : aus);
            p.drawLine(QPointF(x, f.top() + kLesenOben), QPointF(x, f.top() + kLesenUnten));
            if (!bekannt) {
                p.setBrush(kFarbeLinie);
                p.drawEllipse(QPointF(x, yVon(f, l.pegel[k])), 2.0, 2.0);
                p.setBrush(Qt::NoBrush);
            }
        }
    }
}

void zeichneRahmen(QPainter& p, const QRect& f, const TLeitungsverlauf& v, const Skala& s)
{
    const auto& rahmen = v.Rahmen();
    const Zeit rechts = s.links + s.spanne;
    auto it = std::lower_bound(rahmen.begin(), rahmen.end(), s.links - kVorlauf,
                               [](const Rahmeneintrag& e, Zeit t) { return e.rahmen.start < t; });
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetrics fm(font);
    const double oben = f.top() + kRahmenOben;
    for (; it != rahmen.end() && it->rahmen.start <= rechts; ++it) {
        const GelesenerRahmen& r = it->rahmen;
        if (r.start + (r.praeambel ? 41 : 21) * it->bitzeit < s.links)
            continue;
        const double bit = s.pixel(it->bitzeit);
        const double x = s.x(r.start);
        const QColor zustand = r.stimmt ? kFarbeZiel : kFarbeBeschaedigt;
        if (21 * bit < 4) {
            // Too narrow for its fields: one mark a frame.
            p.fillRect(QRectF(x, oben, std::max(1.0, 21 * bit), kRahmenHoehe),
                       r.praeambel ? kFarbePraeambel : zustand);
            continue;
        }
        auto feld = [&](int von, int bis, const QColor& farbe,
                        std::initializer_list<QString> texte) {
            const QRectF box(x + von * bit, oben, (bis - von) * bit, kRahmenHoehe);
            p.fillRect(box, farbe);
            if (bit >= 2) {
                p.setPen(Qt::white);
                p.drawRect(box);
            }
            const QString text = passend(fm, box.width(), texte);
            if (!text.isEmpty()) {
                p.setPen(Qt::black);
                p.drawText(box, Qt::AlignCenter, text);
            }
        };
        if (r.praeambel) {
            feld(0, 1, kFarbeStart, {QStringLiteral("P")});
            const QRectF rest(x + bit, oben + 4, 40 * bit, kRahmenHoehe - 8);
            p.fillRect(rest, QColor(235, 235, 235));
            const QString text =
                passend(fm, rest.width(), {QStringLiteral("Präambel"), QStringLiteral("Pr.")});
            p.setPen(Qt::darkGray);
            p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" ") + text);
            continue;
        }
        const QString ziel = QString::number(r.ziel);
        const QString quelle = QString::number(r.quelle);
        const QString hex =
            QString::number(r.daten, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        const QString zeichen = Zeichenname(r.daten);
        const QString code = QStringLiteral("%1").arg(r.pruefcode, 4, 2, QLatin1Char('0'));
        const QString mark = r.stimmt ? QStringLiteral("✓") : QStringLiteral("~");
        feld(0, 1, kFarbeStart, {QStringLiteral("Start"), QStringLiteral("S")});
        feld(1, 5, kFarbeZiel, {QStringLiteral("Ziel ") + ziel, QStringLiteral("Z ") + ziel, ziel});
        feld(5, 9, kFarbeQuelle,
             {QStringLiteral("Quelle ") + quelle, QStringLiteral("Q ") + quelle, quelle});
        feld(9, 17, kFarbeDaten,
             {QStringLiteral("Daten %1 (0x%2)").arg(zeichen, hex),
              QStringLiteral("%1 (0x%2)").arg(zeichen, hex),
              QStringLiteral("%1 %2").arg(zeichen, hex), zeichen});
        feld(17, 21, r.stimmt ? kFarbePruefcode : kFarbeBeschaedigt,
             {QStringLiteral("Prüfcode %1 %2").arg(code, mark),
              QStringLiteral("%1 %2").arg(code, mark), mark});
        if (bit >= 9) {
            p.setPen(Qt::black);
            for (int k = 1; k <= 20; ++k) {
                const QRectF zelle(x + k * bit, f.top() + kBitsOben, bit, kBitsHoehe);
                p.drawText(zelle, Qt::AlignCenter,
                           r.bits[static_cast<std::size_t>(k - 1)] ? QStringLiteral("1")
                                                                   : QStringLiteral("0"));
            }
        }
    }
}

void zeichneKollisionen(QPainter& p, const QRect& f, const TLeitungsverlauf& v, const Skala& s)
{
    const auto& kollisionen = v.Kollisionen();
    const Zeit rechts = s.links + s.spanne;
    auto it = std::lower_bound(kollisionen.begin(), kollisionen.end(), s.links - kVorlauf,
                               [](const Kollisionsmeldung& k, Zeit t) { return k.zeit < t; });
    QColor flaeche = kFarbeKollision;
    flaeche.setAlpha(70);
    const double oben = f.top() + kHoch - 6;
    const double hoehe = kTief - kHoch + 12;
    // Collisions that overlap on screen are marked as one run.
    double von = 0;
    double bis = -1;
    auto markiere = [&] {
        if (bis < von)
            return;
        p.fillRect(QRectF(von, oben, bis - von, hoehe), flaeche);
        p.fillRect(QRectF(von, oben, 1.5, hoehe), kFarbeKollision);
        if (bis - von >= 10) {
            p.setPen(kFarbeKollision);
            p.drawText(QRectF(von, oben, bis - von, 12), Qt::AlignCenter, QStringLiteral("✕"));
        }
    };
    for (; it != kollisionen.end() && it->zeit <= rechts; ++it) {
        if (it->zeit + it->dauer < s.links)
            continue;
        const double x = s.x(it->zeit);
        const double ende = x + std::max(2.0, s.pixel(it->dauer));
        if (x < bis - 0.5) { // overlapping, not merely side by side
            bis = std::max(bis, ende);
            continue;
        }
        markiere();
        von = x;
        bis = ende;
    }
    markiere();
}

} // namespace

Stationsquelle::Stationsquelle(TNetzHW& netz, std::shared_ptr<Mitschnitt> mitschnitt,
                               std::function<Einstellung()> einstellung)
    : FNetz(netz), FMitschnitt(std::move(mitschnitt)), FEinstellung(std::move(einstellung))
{}

Zeit Stationsquelle::HoleVerlauf(Zeit seit, std::vector<Flanke>& aus)
{
    return FNetz.HoleVerlauf(seit, aus);
}

std::uint64_t Stationsquelle::HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>& aus)
{
    return FMitschnitt->empfang.Lies(ab, aus);
}

std::uint64_t Stationsquelle::HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>& aus)
{
    return FMitschnitt->kollisionen.Lies(ab, aus);
}

Zeit Stationsquelle::Jetzt()
{
    return FNetz.Jetzt();
}

// ---------------------------------------------------------------------------

void Zoome(Ausschnitt& ausschnitt, double faktor, Zeit anker, Zeit kleinste, Zeit groesste)
{
    const Zeit alt = ausschnitt.spanne;
    const Zeit neu = std::clamp(static_cast<Zeit>(static_cast<double>(alt) * faktor), kleinste,
                                std::max(kleinste, groesste));
    if (ausschnitt.live || neu == alt) {
        ausschnitt.spanne = neu;
        return;
    }
    // The instant under the anchor stays where it is.
    const double anteil = static_cast<double>(ausschnitt.rechts - anker) / static_cast<double>(alt);
    ausschnitt.rechts = anker + static_cast<Zeit>(anteil * static_cast<double>(neu));
    ausschnitt.spanne = neu;
}

void ZeichneLeitung(QPainter& painter, const QRect& flaeche, const TLeitungsverlauf& verlauf,
                    const Ausschnitt& ausschnitt)
{
    painter.save();
    painter.fillRect(flaeche, Qt::white);
    painter.fillRect(QRect(flaeche.left(), flaeche.top(), kRand, flaeche.height()),
                     QColor(240, 240, 240));
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int l = flaeche.left() + 4;
    painter.drawText(QPointF(l, flaeche.top() + (kHoch + kTief) / 2 + 4),
                     QStringLiteral("Leitung"));
    painter.drawText(QPointF(l, flaeche.top() + kLesenUnten), QStringLiteral("gelesen"));
    painter.drawText(QPointF(l, flaeche.top() + kRahmenOben + 17), QStringLiteral("Rahmen"));

    const double breite = std::max(1, flaeche.width() - kRand);
    const Skala s{static_cast<double>(flaeche.left() + kRand), breite, ausschnitt.links(),
                  std::max<Zeit>(ausschnitt.spanne, 1)};
    painter.setClipRect(
        QRect(flaeche.left() + kRand, flaeche.top(), flaeche.width() - kRand, flaeche.height()));
    painter.setRenderHint(QPainter::Antialiasing, false);
    zeichneAchse(painter, flaeche, verlauf, s);
    zeichnePegel(painter, flaeche, verlauf, s);
    zeichneLesungen(painter, flaeche, verlauf, s);
    zeichneRahmen(painter, flaeche, verlauf, s);
    zeichneKollisionen(painter, flaeche, verlauf, s);
    painter.restore();
}

// ---------------------------------------------------------------------------

TRahmenliste::TRahmenliste(const TLeitungsverlauf& verlauf, QObject* parent)
    : QAbstractTableModel(parent), FVerlauf(verlauf)
{}

void TRahmenliste::Merke(const TLeitungsverlauf::Aenderung& aenderung)
{
    FEntfernt += static_cast<int>(aenderung.entfernt);
}

void TRahmenliste::Folge()
{
    if (FEntfernt > FZeilen) {
        // Rows came and went since the last time.
        beginResetModel();
        FZeilen = static_cast<int>(FVerlauf.Rahmen().size());
        FEntfernt = 0;
        endResetModel();
        return;
    }
    if (FEntfernt > 0) {
        beginRemoveRows({}, 0, FEntfernt - 1);
        FZeilen -= FEntfernt;
        FEntfernt = 0;
        endRemoveRows();
    }
    const int jetzt = static_cast<int>(FVerlauf.Rahmen().size());
    if (jetzt > FZeilen) {
        beginInsertRows({}, FZeilen, jetzt - 1);
        FZeilen = jetzt;
        endInsertRows();
    }
}

int TRahmenliste::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FZeilen;
}

int TRahmenliste::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Spalte::Anzahl);
}

QVariant TRahmenliste::data(const QModelIndex& index, int role) const
{
    // Row r is frame r - FEntfernt of the history; the rows before are gone.
    const int i = index.row() - FEntfernt;
    if (!index.isValid() || index.row() >= FZeilen || i < 0)
        return {};
    const Rahmeneintrag& eintrag = FVerlauf.Rahmen()[static_cast<std::size_t>(i)];
    const auto spalte = static_cast<Spalte>(index.column());
    if (role == Qt::DisplayRole)
        return Zelle(FVerlauf, eintrag, spalte);
    if (role == Qt::ForegroundRole && spalte == Spalte::Zustand && !eintrag.rahmen.stimmt)
        return QColor(kFarbeBeschaedigt).darker(130);
    if (role == Qt::ForegroundRole && eintrag.rahmen.praeambel)
        return QColor(Qt::darkGray);
    return {};
}

QVariant TRahmenliste::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Spaltenkopf(static_cast<Spalte>(section));
    return {};
}

// ---------------------------------------------------------------------------

TLeitungsdiagramm::TLeitungsdiagramm(const TLeitungsverlauf& verlauf, Ausschnitt& ausschnitt,
                                     QWidget* parent)
    : QWidget(parent), FVerlauf(verlauf), FAusschnitt(ausschnitt)
{
    setMinimumHeight(kHoehe);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLeitungsdiagramm::paintEvent(QPaintEvent* /*event*/)
{
    QElapsedTimer uhr;
    uhr.start();
    {
        QPainter painter(this);
        ZeichneLeitung(painter, rect(), FVerlauf, FAusschnitt);
    }
    ++FBilder;
    FZeichenzeit += uhr.nsecsElapsed();
}

void TLeitungsdiagramm::wheelEvent(QWheelEvent* event)
{
    const double stufen = event->angleDelta().y() / 120.0;
    if (stufen == 0)
        return;
    const double breite = std::max(1, width() - kRand);
    const double anteil = std::clamp((event->position().x() - kRand) / breite, 0.0, 1.0);
    const Zeit anker =
        FAusschnitt.links() + static_cast<Zeit>(anteil * static_cast<double>(FAusschnitt.spanne));
    Zoome(FAusschnitt, std::pow(1.25, -stufen), anker, FKleinsteSpanne, FGroessteSpanne);
    event->accept();
    emit Geaendert();
}

void TLeitungsdiagramm::mousePressEvent(QMouseEvent* event)
{
    FZiehX = qRound(event->position().x());
    FZiehRechts = FAusschnitt.rechts;
}

void TLeitungsdiagramm::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double breite = std::max(1, width() - kRand);
    const double dx = event->position().x() - FZiehX;
    // Dragging the picture to the right shows what came before.
    FAusschnitt.live = false;
    FAusschnitt.rechts =
        FZiehRechts - static_cast<Zeit>(dx * static_cast<double>(FAusschnitt.spanne) / breite);
    emit Geaendert();
}

// ---------------------------------------------------------------------------

TLeitungsbild::TLeitungsbild(std::unique_ptr<Leitungsquelle> quelle, QWidget* parent)
    : QWidget(parent, Qt::Window), FQuelle(std::move(quelle)),
      FVerlauf(std::make_unique<TLeitungsverlauf>(*FQuelle))
{
    setObjectName(QStringLiteral("Leitungsbild"));
    setWindowTitle(QStringLiteral("Bitlauf – Leitung"));
    resize(900, 560);

    bAnhalten = new QPushButton(QStringLiteral("Anhalten"), this);
    bAnhalten->setObjectName(QStringLiteral("bAnhalten"));
    bAnhalten->setCheckable(true);
    bSpeichern = new QPushButton(QStringLiteral("Bild speichern…"), this);
    bSpeichern->setObjectName(QStringLiteral("bSpeichern"));
    auto zaehler = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    lRahmen = zaehler("lRahmen");
    lFuerDieseStation = zaehler("lFuerDieseStation");
    lBeschaedigt = zaehler("lBeschaedigt");
    lKollisionen = zaehler("lKollisionen");

    pbDiagramm = new TLeitungsdiagramm(*FVerlauf, FAusschnitt, this);
    pbDiagramm->setObjectName(QStringLiteral("pbDiagramm"));
    sbZeit = new QScrollBar(Qt::Horizontal, this);
    sbZeit->setObjectName(QStringLiteral("sbZeit"));

    FListe = new TRahmenliste(*FVerlauf, this);
    lvRahmen = new QTreeView(this);
    lvRahmen->setObjectName(QStringLiteral("lvRahmen"));
    lvRahmen->setModel(FListe);
    lvRahmen->setRootIsDecorated(false);
    lvRahmen->setUniformRowHeights(true);
    lvRahmen->setAlternatingRowColors(true);
    lvRahmen->setSelectionMode(QAbstractItemView::NoSelection);
    lvRahmen->header()->setStretchLastSection(true);
    const int breiten[] = {100, 40, 50, 100, 70, 110, 110};
    for (int i = 0; i < static_cast<int>(std::size(breiten)); ++i)
        lvRahmen->setColumnWidth(i, breiten[i]);

    auto* leiste = new QHBoxLayout;
    leiste->addWidget(bAnhalten);
    leiste->addWidget(bSpeichern);
    leiste->addSpacing(24);
    for (QLabel* label : {lRahmen, lFuerDieseStation, lBeschaedigt, lKollisionen}) {
        leiste->addWidget(label);
        leiste->addSpacing(12);
    }
    leiste->addStretch(1);

    auto* bild = new QWidget(this);
    auto* bildLayout = new QVBoxLayout(bild);
    bildLayout->setContentsMargins(0, 0, 0, 0);
    bildLayout->setSpacing(0);
    bildLayout->addWidget(pbDiagramm, 1);
    bildLayout->addWidget(sbZeit);
    auto* teiler = new QSplitter(Qt::Vertical, this);
    teiler->setChildrenCollapsible(false);
    teiler->addWidget(bild);
    teiler->addWidget(lvRahmen);
    teiler->setSizes({170, 330});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(leiste);
    layout->addWidget(teiler, 1);

    // Paused, the button says how to go on.
    connect(bAnhalten, &QPushButton::toggled, this, [this](bool angehalten) {
        bAnhalten->setText(angehalten ? QStringLiteral("Weiter") : QStringLiteral("Anhalten"));
    });
    connect(bAnhalten, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bAnhaltenClick));
    connect(bSpeichern, &QPushButton::clicked, this,
            platform::handler(this, &TLeitungsbild::bSpeichernClick));
    connect(sbZeit, &QScrollBar::valueChanged, this, [this](int wert) {
        if (!FStelltRollbalken)
            platform::guarded([&] { sbZeitScroll(wert); });
    });
    connect(pbDiagramm, &TLeitungsdiagramm::Geaendert, this, [this] {
        bAnhalten->setChecked(!FAusschnitt.live);
        StelleRollbalken();
        pbDiagramm->update();
    });

    FTakt.setInterval(kTaktMs);
    FTakt.setTimerType(Qt::PreciseTimer);
    connect(&FTakt, &QTimer::timeout, this, [this] {
        // The list and the counters some five times a second are enough to read.
        platform::guarded([this] { Aktualisiere(++FTakte % kListeJeTakte == 0); });
    });
    // Closing the station closes this window too.
    if (parent != nullptr)
        parent->installEventFilter(this);

    FAusschnitt.rechts = FQuelle->Jetzt();
}

TLeitungsbild::~TLeitungsbild() = default;

std::int64_t TLeitungsbild::Bilder() const
{
    return pbDiagramm->FBilder;
}

std::int64_t TLeitungsbild::Zeichenzeit() const
{
    return pbDiagramm->FZeichenzeit;
}

void TLeitungsbild::Aktualisiere(bool liste)
{
    const TLeitungsverlauf::Aenderung aenderung = FVerlauf->Aktualisiere();
    FListe->Merke(aenderung);
    if (liste) {
        const QScrollBar* senkrecht = lvRahmen->verticalScrollBar();
        const bool amEnde = senkrecht->value() == senkrecht->maximum();
        const int vorher = FListe->rowCount();
        FListe->Folge();
        if (amEnde && FListe->rowCount() != vorher)
            lvRahmen->scrollToBottom();
        ZeigeZaehler();
    }

    const Zeit bitzeit = FQuelle->HoleEinstellung().bitzeit;
    pbDiagramm->FKleinsteSpanne = std::max<Zeit>(4 * bitzeit, kMs);
    if (FAusschnitt.live) {
        FolgeGegenwart();
        pbDiagramm->update();
    } else if (aenderung.hinzu > 0 || aenderung.entfernt > 0) {
        pbDiagramm->update(); // what is new may fall into the stretch shown
    }
    StelleRollbalken();
}

void TLeitungsbild::FolgeGegenwart()
{
    // The right edge runs with the clock, as far behind it as the record's
    // horizon lags, so the picture moves evenly and reaches its right edge.
    const Zeit jetzt = FQuelle->Jetzt();
    const Zeit verzug =
        FVerlauf->HatAufzeichnung() ? std::max<Zeit>(0, jetzt - FVerlauf->Horizont()) : 0;
    FVerzug = verzug > FVerzug ? verzug : FVerzug - (FVerzug - verzug) / 16;
    FAusschnitt.rechts = jetzt - FVerzug;
}

void TLeitungsbild::ZeigeZaehler()
{
    const Zaehler& z = FVerlauf->Zaehlerstand();
    auto zeige = [](QLabel* label, const QString& text) {
        if (label->text() != text)
            label->setText(text);
    };
    zeige(lRahmen, QStringLiteral("Rahmen: %1").arg(z.rahmen));
    zeige(lFuerDieseStation, QStringLiteral("für diese Station: %1").arg(z.fuerDieseStation));
    zeige(lBeschaedigt, QStringLiteral("beschädigt: %1").arg(z.beschaedigt));
    zeige(lKollisionen, QStringLiteral("Kollisionen: %1").arg(z.kollisionen));
}

void TLeitungsbild::StelleRollbalken()
{
    // In milliseconds from the oldest instant kept; the value is the left edge.
    const Zeit anfang = FVerlauf->Anfang();
    const Zeit ende = std::max(FVerlauf->Horizont(), FAusschnitt.rechts);
    FStelltRollbalken = true;
    sbZeit->setRange(
        0, static_cast<int>(std::max<Zeit>(0, (ende - anfang - FAusschnitt.spanne) / kMs)));
    sbZeit->setPageStep(static_cast<int>(std::max<Zeit>(1, FAusschnitt.spanne / kMs)));
    sbZeit->setSingleStep(std::max(1, sbZeit->pageStep() / 10));
    sbZeit->setValue(static_cast<int>((FAusschnitt.links() - anfang) / kMs));
    FStelltRollbalken = false;
}

void TLeitungsbild::sbZeitScroll(int wert)
{
    FAusschnitt.live = false;
    bAnhalten->setChecked(true);
    FAusschnitt.rechts = FVerlauf->Anfang() + static_cast<Zeit>(wert) * kMs + FAusschnitt.spanne;
    pbDiagramm->update();
}

void TLeitungsbild::bAnhaltenClick()
{
    FAusschnitt.live = !bAnhalten->isChecked();
    if (FAusschnitt.live)
        FolgeGegenwart();
    StelleRollbalken();
    pbDiagramm->update();
}

bool TLeitungsbild::SpeichereBild(const QString& pfad) const
{
    const QRect flaeche(QPoint(0, 0), pbDiagramm->size());
    if (pfad.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(pfad);
        svg.setSize(flaeche.size());
        svg.setViewBox(flaeche);
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        ZeichneLeitung(painter, flaeche, *FVerlauf, FAusschnitt);
        return painter.end();
    }
    QImage bild(flaeche.size(), QImage::Format_RGB32);
    {
        QPainter painter(&bild);
        ZeichneLeitung(painter, flaeche, *FVerlauf, FAusschnitt);
    }
    return bild.save(pfad, "PNG");
}

void TLeitungsbild::bSpeichernClick()
{
    QString filter;
    QString pfad = QFileDialog::getSaveFileName(
        this, QStringLiteral("Bild speichern"), QStringLiteral("leitung.png"),
        QStringLiteral("PNG-Bild (*.png);;SVG-Bild (*.svg)"), &filter);
    if (pfad.isEmpty())
        return;
    if (QFileInfo(pfad).suffix().isEmpty())
        pfad += filter.contains(QStringLiteral("svg")) ? QStringLiteral(".svg")
                                                       : QStringLiteral(".png");
    if (!SpeichereBild(pfad))
        throw platform::Exception(
            QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(pfad));
}

void TLeitungsbild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Aktualisiere();
    FTakt.start();
}

void TLeitungsbild::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FTakt.stop();
}

bool TLeitungsbild::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Close)
        close();
    return QWidget::eventFilter(watched, event);
}

} // namespace station
