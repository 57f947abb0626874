#include "uLeitungsdiagramm.h"

#include "platform/zoom.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>

namespace station {
namespace {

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
// A slot's level is found where the stretch begins by looking back this far
// at most: no slot stays on longer (a frame's 21 bit times on at 1 bit/s,
// and more for a noise pulse of a few bit times at that rate).
constexpr Zeit kSpurRueckblick = 30 * TLeitungsverlauf::kSekunde;
const QColor kFarbeSpur(78, 121, 167);

// Frames and reads that begin this long before the stretch may still reach
// into it (a preamble's 41 bits at 10 bit/s and more).
constexpr Zeit kVorlauf = 5 * TLeitungsverlauf::kSekunde;

const QColor kFarbeStart(150, 150, 150);
const QColor kFarbeZiel(78, 121, 167);
const QColor kFarbeQuelle(89, 161, 79);
const QColor kFarbeDaten(242, 142, 43);
const QColor kFarbePruefcode(176, 122, 161);
const QColor kFarbePraeambel(205, 205, 205);
const QColor kFarbeLinie(20, 40, 90);
const QColor kFarbeFlaeche(200, 215, 240);
const QColor kFarbeKollision(220, 0, 0);
const QColor kFarbeUnbekannt(235, 235, 235);
const QColor kFarbeSchraffur(140, 140, 140);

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

// Writes with the painter's font and pen as QPainter::drawText does: from
// the texts kept, where there is a Textvorrat, else laid out there and then.
class Schreiber
{
public:
    Schreiber(QPainter& p, Textvorrat* vorrat) : FP(p), FVorrat(vorrat) {}

    int Breite(const QString& text) const
    {
        return FVorrat != nullptr ? FVorrat->Hole(FP.font(), text).breite
                                  : FP.fontMetrics().horizontalAdvance(text);
    }
    // The baseline's left end at punkt.
    void Text(const QPointF& punkt, const QString& text) const
    {
        if (FVorrat == nullptr) {
            FP.drawText(punkt, text);
            return;
        }
        const Textvorrat::Gesetzt& g = FVorrat->Hole(FP.font(), text);
        FP.drawStaticText(QPointF(punkt.x(), punkt.y() - g.oben), g.text);
    }
    // One line in box, aligned by flags (horizontally left or centred,
    // vertically centred), cut at its edges.
    void Text(const QRectF& box, int flags, const QString& text) const
    {
        if (FVorrat == nullptr) {
            FP.drawText(box, flags, text);
            return;
        }
        const Textvorrat::Gesetzt& g = FVorrat->Hole(FP.font(), text);
        const qreal x =
            (flags & Qt::AlignHCenter) ? box.x() + (box.width() - g.vorschub) / 2 : box.x();
        const QPointF oben(x, box.y() + (box.height() - g.hoehe) / 2);
        if (box.contains(QRectF(oben, QSizeF(g.vorschub, g.hoehe)))) {
            FP.drawStaticText(oben, g.text);
            return;
        }
        FP.save();
        FP.setClipRect(box, Qt::IntersectClip);
        FP.drawStaticText(oben, g.text);
        FP.restore();
    }

private:
    QPainter& FP;
    Textvorrat* FVorrat;
};

// The first of the texts, longest first, that fits the width, or none. The
// shortest is measured first: most boxes take none; the texts are made only
// for a box that may take one.
template <typename Texte> QString passend(const Schreiber& w, double breite, Texte texte)
{
    if (breite < 8)
        return {};
    const QStringList liste = texte();
    auto passt = [&](const QString& t) { return w.Breite(t) + 4 <= breite; };
    if (liste.isEmpty() || !passt(liste.back()))
        return {};
    for (const QString& t : liste) {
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

// The grid lines reach down to unten, through the lanes where there are any.
void zeichneAchse(QPainter& p, const Schreiber& w, const QRect& f, const TLeitungsverlauf& v,
                  const Skala& s, int unten)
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
        p.drawLine(QPointF(x, f.top() + kAchseUnten), QPointF(x, f.top() + unten));
        QString text = v.Uhrzeit(t, schritt < kMs);
        if (schritt >= 1000 * kMs)
            text.truncate(8);
        p.setPen(Qt::darkGray);
        w.Text(QPointF(x + 2, f.top() + kAchseUnten - 5), text);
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

// Where the record holds no level (a recording's x): hatched grey across
// both levels, so that it reads as unknown, not as off.
void zeichneLuecken(QPainter& p, const Schreiber& w, const QRect& f, const TLeitungsverlauf& v,
                    const Skala& s)
{
    const auto& luecken = v.Luecken();
    const Zeit rechts = s.links + s.spanne;
    const double oben = yVon(f, true) - 2;
    const double unten = yVon(f, false) + 2;
    auto it = std::lower_bound(luecken.begin(), luecken.end(), s.links,
                               [](const Abschnitt& l, Zeit t) { return l.bis <= t; });
    for (; it != luecken.end() && it->von < rechts; ++it) {
        const double x0 = s.x(std::max(it->von, s.links));
        const double x1 = std::max(x0 + 1.0, s.x(std::min(it->bis, rechts)));
        const QRectF feld(x0, oben, x1 - x0, unten - oben);
        p.fillRect(feld, kFarbeUnbekannt);
        p.fillRect(feld, QBrush(kFarbeSchraffur, Qt::BDiagPattern));
        const QString text = passend(w, feld.width(), [] {
            return QStringList{QStringLiteral("unbekannt (x)"), QStringLiteral("x")};
        });
        if (!text.isEmpty()) {
            p.setPen(Qt::darkGray);
            w.Text(feld, Qt::AlignCenter, text);
        }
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

void zeichneRahmen(QPainter& p, const Schreiber& w, const QRect& f, const TLeitungsverlauf& v,
                   const Skala& s)
{
    const auto& rahmen = v.Rahmen();
    const Zeit rechts = s.links + s.spanne;
    auto it = std::lower_bound(rahmen.begin(), rahmen.end(), s.links - kVorlauf,
                               [](const Rahmeneintrag& e, Zeit t) { return e.rahmen.start < t; });
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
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
        auto feld = [&](int von, int bis, const QColor& farbe, auto texte) {
            const QRectF box(x + von * bit, oben, (bis - von) * bit, kRahmenHoehe);
            p.fillRect(box, farbe);
            if (bit >= 2) {
                p.setPen(Qt::white);
                p.drawRect(box);
            }
            const QString text = passend(w, box.width(), texte);
            if (!text.isEmpty()) {
                p.setPen(Qt::black);
                w.Text(box, Qt::AlignCenter, text);
            }
        };
        if (r.praeambel) {
            feld(0, 1, kFarbeStart, [] { return QStringList{QStringLiteral("P")}; });
            const QRectF rest(x + bit, oben + 4, 40 * bit, kRahmenHoehe - 8);
            p.fillRect(rest, QColor(235, 235, 235));
            const QString text = passend(w, rest.width(), [] {
                return QStringList{QStringLiteral("Präambel"), QStringLiteral("Pr.")};
            });
            p.setPen(Qt::darkGray);
            w.Text(rest, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" ") + text);
            continue;
        }
        // The fields' texts are made only where a box may take one.
        const auto ziel = [&] { return QString::number(r.ziel); };
        const auto quelle = [&] { return QString::number(r.quelle); };
        const auto hex = [&] {
            return QString::number(r.daten, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        };
        const auto code = [&] {
            return QStringLiteral("%1").arg(r.pruefcode, 4, 2, QLatin1Char('0'));
        };
        const QString mark = r.stimmt ? QStringLiteral("✓") : QStringLiteral("~");
        feld(0, 1, kFarbeStart, [] {
            return QStringList{QStringLiteral("Start"), QStringLiteral("S")};
        });
        feld(1, 5, kFarbeZiel, [&] {
            return QStringList{QStringLiteral("Ziel ") + ziel(), QStringLiteral("Z ") + ziel(),
                               ziel()};
        });
        feld(5, 9, kFarbeQuelle, [&] {
            return QStringList{QStringLiteral("Quelle ") + quelle(),
                               QStringLiteral("Q ") + quelle(), quelle()};
        });
        feld(9, 17, kFarbeDaten, [&] {
            const QString zeichen = Zeichenname(r.daten);
            return QStringList{QStringLiteral("Daten %1 (0x%2)").arg(zeichen, hex()),
                               QStringLiteral("%1 (0x%2)").arg(zeichen, hex()),
                               QStringLiteral("%1 %2").arg(zeichen, hex()), zeichen};
        });
        feld(17, 21, r.stimmt ? kFarbePruefcode : kFarbeBeschaedigt, [&] {
            return QStringList{QStringLiteral("Prüfcode %1 %2").arg(code(), mark),
                               QStringLiteral("%1 %2").arg(code(), mark), mark};
        });
        if (bit >= 9) {
            p.setPen(Qt::black);
            for (int k = 1; k <= 20; ++k) {
                const QRectF zelle(x + k * bit, f.top() + kBitsOben, bit, kBitsHoehe);
                w.Text(zelle, Qt::AlignCenter,
                       r.bits[static_cast<std::size_t>(k - 1)] ? QStringLiteral("1")
                                                               : QStringLiteral("0"));
            }
        }
    }
}

void zeichneKollisionen(QPainter& p, const Schreiber& w, const QRect& f, const TLeitungsverlauf& v,
                        const Skala& s)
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
            w.Text(QRectF(von, oben, bis - von, 12), Qt::AlignCenter, QStringLiteral("✕"));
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

int spurHoehe(const QRect& f, std::size_t spuren)
{
    if (spuren == 0)
        return 0;
    const int frei = (f.height() - kHoehe) / static_cast<int>(spuren);
    return std::clamp(frei, kSpurMindestens, kSpurHoechstens);
}

// One lane per slot under the line: where the slot drove the line on, a bar.
// The levels where the stretch begins are found by looking back from there,
// so a paint costs what the stretch shows, not the whole history; runs that
// meet within a pixel are drawn as one.
void zeichneSpuren(QPainter& p, const QRect& f, const TLeitungsverlauf& v, const Skala& s,
                   const std::vector<Spur>& spuren)
{
    if (spuren.empty())
        return;
    const int h = spurHoehe(f, spuren.size());
    const Zeit rechts = s.links + s.spanne;
    std::map<int, std::size_t> spurVon;
    for (std::size_t i = 0; i < spuren.size(); ++i)
        spurVon[spuren[i].platz] = i;
    const double oben = f.top() + kHoehe;
    const double xLinks = s.x(s.links);

    const std::deque<Platzflanke>& flanken = v.Plaetze();
    const auto start = std::upper_bound(flanken.begin(), flanken.end(), s.links,
                                        [](Zeit t, const Platzflanke& x) { return t < x.zeit; });
    std::vector<signed char> pegel(spuren.size(), -1); // -1: not known yet
    std::size_t offen = spuren.size();
    for (auto it = start; it != flanken.begin() && offen > 0;) {
        --it;
        if (it->zeit < s.links - kSpurRueckblick)
            break;
        const auto i = spurVon.find(it->platz);
        if (i != spurVon.end() && pegel[i->second] < 0) {
            pegel[i->second] = it->pegel ? 1 : 0;
            --offen;
        }
    }
    const bool ganzGelesen =
        start == flanken.begin() || offen == 0 || flanken.front().zeit >= s.links - kSpurRueckblick;
    for (std::size_t i = 0; i < spuren.size(); ++i) {
        if (pegel[i] >= 0)
            continue;
        // Not found: the level before what is kept, when that was looked
        // back to; otherwise off for longer than any slot stays on.
        const auto vorher = v.PlatzpegelVorher().find(spuren[i].platz);
        pegel[i] = ganzGelesen && vorher != v.PlatzpegelVorher().end() && vorher->second ? 1 : 0;
    }

    std::vector<double> an(spuren.size(), -1);  // where the bar now drawn began
    std::vector<double> bis(spuren.size(), -1); // the bar not yet drawn ends here
    for (std::size_t i = 0; i < spuren.size(); ++i)
        if (pegel[i] > 0)
            an[i] = xLinks;
    auto balken = [&](std::size_t i, double von, double ende) {
        const QColor farbe = spuren[i].stoerung ? kFarbeBeschaedigt : kFarbeSpur;
        const double y = oben + static_cast<double>(i) * h;
        p.fillRect(QRectF(von, y + 2, std::max(1.0, ende - von), std::max(2, h - 5)), farbe);
    };
    std::vector<double> offenVon(spuren.size(), -1);
    auto schliesse = [&](std::size_t i, double von, double ende) {
        // Runs that meet within a pixel become one bar.
        if (offenVon[i] >= 0 && von - bis[i] < 1.0) {
            bis[i] = ende;
            return;
        }
        if (offenVon[i] >= 0)
            balken(i, offenVon[i], bis[i]);
        offenVon[i] = von;
        bis[i] = ende;
    };
    for (auto it = start; it != flanken.end() && it->zeit <= rechts; ++it) {
        const auto i = spurVon.find(it->platz);
        if (i == spurVon.end())
            continue;
        const std::size_t k = i->second;
        if (it->pegel && an[k] < 0) {
            an[k] = s.x(it->zeit);
        } else if (!it->pegel && an[k] >= 0) {
            schliesse(k, an[k], s.x(it->zeit));
            an[k] = -1;
        }
    }
    const double ende = s.x(std::min(rechts, v.Horizont()));
    for (std::size_t i = 0; i < spuren.size(); ++i) {
        if (an[i] >= 0 && ende > an[i])
            schliesse(i, an[i], ende);
        if (offenVon[i] >= 0)
            balken(i, offenVon[i], bis[i]);
        const double y = oben + static_cast<double>(i) * h;
        p.fillRect(QRectF(s.x0, y + h - 1, s.breite, 1), QColor(225, 225, 225));
    }
}

void zeichneSpurnamen(QPainter& p, const QRect& f, const std::vector<Spur>& spuren,
                      Textvorrat* namen)
{
    if (spuren.empty())
        return;
    const int h = spurHoehe(f, spuren.size());
    QFont font = p.font();
    font.setPixelSize(std::min(11, h - 2));
    p.setFont(font);
    // Cut in the middle: stations of one class often differ only at the end
    // of their origins ("pc (10.1.5.17)", cloned PCs by their address).
    const int breite = kRand - 6;
    if (namen == nullptr) {
        for (std::size_t i = 0; i < spuren.size(); ++i) {
            const int y = f.top() + kHoehe + static_cast<int>(i) * h;
            p.setPen(spuren[i].stoerung ? kFarbeBeschaedigt : QColor(Qt::black));
            p.drawText(QRect(f.left() + 4, y, breite, h), Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(spuren[i].name, Qt::ElideMiddle, breite));
        }
        return;
    }
    if (namen->spurenFuer != spuren || namen->spurenPixel != font.pixelSize()) {
        namen->spurenFuer = spuren;
        namen->spurenPixel = font.pixelSize();
        namen->spurnamen.clear();
        for (const Spur& spur : spuren) {
            QStaticText text(p.fontMetrics().elidedText(spur.name, Qt::ElideMiddle, breite));
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), font);
            namen->spurnamen.push_back(text);
        }
    }
    const double hoch = p.fontMetrics().height();
    for (std::size_t i = 0; i < spuren.size(); ++i) {
        const int y = f.top() + kHoehe + static_cast<int>(i) * h;
        p.setPen(spuren[i].stoerung ? kFarbeBeschaedigt : QColor(Qt::black));
        p.drawStaticText(QPointF(f.left() + 4, y + (h - hoch) / 2.0), namen->spurnamen[i]);
    }
}

// The left margin: the rows' names and the lanes'.
void zeichneRand(QPainter& p, const Schreiber& w, const QRect& rand,
                 const std::vector<Spur>& spuren, Textvorrat* vorrat)
{
    p.fillRect(rand, QColor(240, 240, 240));
    const int l = rand.left() + 4;
    w.Text(QPointF(l, rand.top() + (kHoch + kTief) / 2 + 4), QStringLiteral("Leitung"));
    w.Text(QPointF(l, rand.top() + kLesenUnten), QStringLiteral("gelesen"));
    w.Text(QPointF(l, rand.top() + kRahmenOben + 17), QStringLiteral("Rahmen"));
    zeichneSpurnamen(p, rand, spuren, vorrat);
}

} // namespace

int DiagrammHoehe(std::size_t spuren)
{
    return kHoehe + static_cast<int>(spuren) * kSpurHoechstens;
}

void ZeichneLeitung(QPainter& painter, const QRect& flaeche, const TLeitungsverlauf& verlauf,
                    const Ausschnitt& ausschnitt, const std::vector<Spur>& spuren,
                    Textvorrat* vorrat)
{
    const Schreiber w(painter, vorrat);
    painter.save();
    painter.fillRect(flaeche, Qt::white);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The margin with the rows' and the lanes' names changes only with the
    // lanes and the height: kept as an image where it is copied pixel for
    // pixel (no scaling, a whole device pixel ratio).
    const QRect rand(flaeche.left(), flaeche.top(), kRand, flaeche.height());
    const qreal dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    if (vorrat != nullptr && painter.transform().type() <= QTransform::TxTranslate &&
        dpr == std::floor(dpr)) {
        if (vorrat->rand.isNull() || vorrat->randGroesse != rand.size() ||
            vorrat->randSpuren != spuren || vorrat->randFont != font ||
            vorrat->rand.devicePixelRatio() != dpr) {
            QPixmap bild(rand.size() * dpr);
            bild.setDevicePixelRatio(dpr);
            QPainter p(&bild);
            p.setRenderHints(painter.renderHints());
            p.setFont(font);
            p.setPen(Qt::black);
            zeichneRand(p, Schreiber(p, vorrat), QRect(QPoint(0, 0), rand.size()), spuren, vorrat);
            p.end();
            vorrat->rand = bild;
            vorrat->randGroesse = rand.size();
            vorrat->randSpuren = spuren;
            vorrat->randFont = font;
        }
        painter.drawPixmap(rand.topLeft(), vorrat->rand);
    } else {
        zeichneRand(painter, w, rand, spuren, vorrat);
    }

    const double breite = std::max(1, flaeche.width() - kRand);
    const Skala s{static_cast<double>(flaeche.left() + kRand), breite, ausschnitt.links(),
                  std::max<Zeit>(ausschnitt.spanne, 1)};
    painter.setClipRect(
        QRect(flaeche.left() + kRand, flaeche.top(), flaeche.width() - kRand, flaeche.height()));
    painter.setRenderHint(QPainter::Antialiasing, false);
    zeichneAchse(painter, w, flaeche, verlauf, s,
                 kHoehe + static_cast<int>(spuren.size()) * spurHoehe(flaeche, spuren.size()));
    zeichnePegel(painter, flaeche, verlauf, s);
    zeichneLuecken(painter, w, flaeche, verlauf, s);
    zeichneLesungen(painter, flaeche, verlauf, s);
    zeichneRahmen(painter, w, flaeche, verlauf, s);
    zeichneKollisionen(painter, w, flaeche, verlauf, s);
    zeichneSpuren(painter, flaeche, verlauf, s, spuren);
    painter.restore();
    if (vorrat != nullptr)
        vorrat->Aufraeumen();
}

const Textvorrat::Gesetzt& Textvorrat::Hole(const QFont& font, const QString& text)
{
    auto schrift = std::find_if(FSchriften.begin(), FSchriften.end(),
                                [&](const JeSchrift& j) { return j.font == font; });
    if (schrift == FSchriften.end()) {
        FSchriften.push_back({font, {}});
        schrift = std::prev(FSchriften.end());
    }
    auto it = schrift->texte.find(text);
    if (it != schrift->texte.end()) {
        it->benutzt = true;
        return *it;
    }
    // Measured as QPainter::drawText lays it out: a line's ascent and
    // descent, fallback fonts included.
    Gesetzt g;
    QTextLayout satz(text, font);
    satz.beginLayout();
    QTextLine zeile = satz.createLine();
    if (zeile.isValid()) {
        zeile.setLineWidth(1e6);
        g.vorschub = zeile.horizontalAdvance();
        g.oben = zeile.ascent();
        g.hoehe = zeile.ascent() + zeile.descent();
    }
    satz.endLayout();
    g.breite = QFontMetrics(font).horizontalAdvance(text);
    g.text = QStaticText(text);
    g.text.setTextFormat(Qt::PlainText);
    g.text.prepare(QTransform(), font);
    return *schrift->texte.insert(text, g);
}

void Textvorrat::Aufraeumen()
{
    // Clock labels and frames scroll through: what went out of the picture
    // is dropped once a redraw's worth of texts is kept several times over.
    constexpr qsizetype kHoechstens = 2000;
    for (JeSchrift& j : FSchriften) {
        if (j.texte.size() > kHoechstens)
            j.texte.removeIf([](const auto& e) { return !e.value().benutzt; });
        for (Gesetzt& g : j.texte)
            g.benutzt = false;
    }
}

// ---------------------------------------------------------------------------

TLeitungsdiagramm::TLeitungsdiagramm(const TLeitungsverlauf& verlauf, Ausschnitt& ausschnitt,
                                     QWidget* parent)
    : QWidget(parent), FVerlauf(verlauf), FAusschnitt(ausschnitt)
{
    setMinimumHeight(kHoehe);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLeitungsdiagramm::SetzeSpuren(std::vector<Spur> spuren)
{
    if (spuren == FSpuren)
        return;
    FSpuren = std::move(spuren);
    const qreal zoom = platform::Zoom::factorFor(this);
    setMinimumHeight(static_cast<int>(
        std::ceil((kHoehe + static_cast<int>(FSpuren.size()) * kSpurMindestens) * zoom)));
    updateGeometry();
    update();
}

void TLeitungsdiagramm::paintEvent(QPaintEvent* /*event*/)
{
    QElapsedTimer uhr;
    uhr.start();
    {
        // Drawn in 100 % pixels, at the program's zoom; the area rounded up
        // so that no column at the right edge stays unpainted.
        QPainter painter(this);
        const qreal zoom = platform::Zoom::factorFor(this);
        painter.scale(zoom, zoom);
        ZeichneLeitung(painter,
                       QRect(0, 0, static_cast<int>(std::ceil(width() / zoom)),
                             static_cast<int>(std::ceil(height() / zoom))),
                       FVerlauf, FAusschnitt, FSpuren, &FTexte);
    }
    ++FBilder;
    FZeichenzeit += uhr.nsecsElapsed();
}

void TLeitungsdiagramm::wheelEvent(QWheelEvent* event)
{
    const double stufen = event->angleDelta().y() / 120.0;
    if (stufen == 0)
        return;
    const double zoom = platform::Zoom::factorFor(this);
    const double breite = std::max(1.0, width() / zoom - kRand);
    const double anteil = std::clamp((event->position().x() / zoom - kRand) / breite, 0.0, 1.0);
    const Zeit anker =
        FAusschnitt.links() + static_cast<Zeit>(anteil * static_cast<double>(FAusschnitt.spanne));
    Zoome(FAusschnitt, std::pow(1.25, -stufen), anker, FKleinsteSpanne, FGroessteSpanne);
    event->accept();
    emit Geaendert();
}

void TLeitungsdiagramm::mousePressEvent(QMouseEvent* event)
{
    FZiehX = qRound(event->position().x() / platform::Zoom::factorFor(this));
    FZiehRechts = FAusschnitt.rechts;
}

void TLeitungsdiagramm::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double zoom = platform::Zoom::factorFor(this);
    const double breite = std::max(1.0, width() / zoom - kRand);
    const double dx = event->position().x() / zoom - FZiehX;
    // Dragging the picture to the right shows what came before.
    FAusschnitt.live = false;
    FAusschnitt.rechts =
        FZiehRechts - static_cast<Zeit>(dx * static_cast<double>(FAusschnitt.spanne) / breite);
    emit Geaendert();
}

} // namespace station
