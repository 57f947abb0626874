/*
 * Decides where the network picture puts its nodes, and keeps label boxes inside it. Paare turns
 * the links into sorted pairs without repeats, which both KnotenAufLinks and Anordnung take.
 * Anordnung keeps the standard places unless KnotenAufLinks finds a node too close to a link it
 * does not end. In that case it tries orders of the linked nodes around a circle, counting chord
 * crossings with Kreuzen, and puts the remaining nodes in a column.
 */
#include "uAnordnung.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The circle of the linked nodes and the column of the others, in the
// picture's size at start.
const QPointF kMitte(250, 185);
constexpr qreal kKreisRadius = 135;
constexpr qreal kSpalteX = 480;
constexpr qreal kSpalteOben = 60;
constexpr qreal kSpaltenAbstand = 62;

// Projects p onto the line through a and b, with t clamped to 0..1 so the nearest point stays on
// the segment; a zero-length segment measures to a. Example: p (5,5), a (0,0), b (10,0) gives t
// 0.5, nearest (5,0), distance 5.
qreal AbstandZurStrecke(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const qreal laenge2 = QPointF::dotProduct(d, d);
    const qreal t = laenge2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / laenge2, 0.0, 1.0) : 0;
    const QPointF naechster = a + d * t;
    return std::hypot(p.x() - naechster.x(), p.y() - naechster.y());
}

// Whether the links a-b and c-d, which share no end, cross.
bool Kreuzen(int a, int b, int c, int d)
{
    // On a circle two chords cross when their ends alternate around it.
    auto zwischen = [](int x, int von, int bis) {
        // When von > bis the range wraps past the last place. Example: chord 0-2 against chord 1-3
        // puts 1 between and 3 outside, so they cross.
        return von < bis ? (x > von && x < bis) : (x > von || x < bis);
    };
    return zwischen(c, a, b) != zwischen(d, a, b);
}

} // namespace

std::vector<TPaar> Paare(const TNetzModell& netz)
{
    std::vector<TPaar> paare;
    for (const auto* liste : {&netz.Verbindungen, &netz.Gekappt})
        for (const TVerbindung& v : *liste)
            if (v.Von != v.Nach)
                paare.push_back(std::minmax(v.Von, v.Nach));
    std::sort(paare.begin(), paare.end());
    paare.erase(std::unique(paare.begin(), paare.end()), paare.end());
    return paare;
}

std::vector<TKnotenAufLink> KnotenAufLinks(const TKnotenArray<QPointF>& lage,
                                           const std::vector<TPaar>& paare)
{
    std::vector<TKnotenAufLink> treffer;
    for (const TPaar& p : paare)
        for (const TKnoten x : kAlleKnoten)
            if (x != p.first && x != p.second &&
                AbstandZurStrecke(lage[x], lage[p.first], lage[p.second]) < kFreiraum)
                treffer.push_back({x, p});
    return treffer;
}

TKnotenArray<QPointF> Anordnung(const std::vector<TPaar>& paare)
{
    TKnotenArray<QPointF> lage;
    for (const TKnoten x : kAlleKnoten)
        lage[x] = StandardLage(x);
    // Linked nodes are moved only when some node sits on a link.
    if (KnotenAufLinks(lage, paare).empty())
        return lage;

    TKnotenArray<bool> verbunden;
    for (const TPaar& p : paare)
        verbunden[p.first] = verbunden[p.second] = true;
    // A hit needs a pair, so here the circle holds at least two nodes and the angle step below
    // never divides by zero.
    std::vector<TKnoten> kreis;
    std::vector<TKnoten> spalte;
    for (const TKnoten x : kAlleKnoten)
        (verbunden[x] ? kreis : spalte).push_back(x);

    // Every order around the circle, the first node kept in its place (turning
    // the circle changes nothing): at most 720 for seven nodes.
    std::vector<TKnoten> reihe = kreis;
    std::vector<TKnoten> beste = kreis;
    int wenigste = -1;
    // The first order is always counted. The search stops at the first order with no crossings, or
    // when next_permutation runs out of orders after the current one.
    do {
        TKnotenArray<int> platz;
        for (std::size_t i = 0; i < reihe.size(); ++i)
            platz[reihe[i]] = static_cast<int>(i);
        int kreuzungen = 0;
        for (std::size_t i = 0; i < paare.size(); ++i)
            for (std::size_t j = i + 1; j < paare.size(); ++j) {
                const TPaar& p = paare[i];
                const TPaar& q = paare[j];
                // Links that share an end cannot cross as chords, so they are skipped.
                if (p.first == q.first || p.first == q.second || p.second == q.first ||
                    p.second == q.second)
                    continue;
                kreuzungen +=
                    Kreuzen(platz[p.first], platz[p.second], platz[q.first], platz[q.second]);
            }
        // Only a strictly smaller count replaces the best, so among equal orders the first one
        // found is kept.
        if (wenigste < 0 || kreuzungen < wenigste) {
            wenigste = kreuzungen;
            beste = reihe;
        }
    } while (wenigste > 0 && reihe.size() > 1 &&
             std::next_permutation(reihe.begin() + 1, reihe.end()));

    // Clockwise from the top.
    const double schritt = 2 * std::numbers::pi / static_cast<double>(beste.size());
    for (std::size_t i = 0; i < beste.size(); ++i) {
        // Starts at -pi/2, the top, and screen y grows downward, so the order runs clockwise. With
        // four nodes the step is pi/2: (250,50), (385,185), (250,320), (115,185).
        const double winkel = -std::numbers::pi / 2 + schritt * static_cast<double>(i);
        lage[beste[i]] = kMitte + QPointF(std::cos(winkel), std::sin(winkel)) * kKreisRadius;
    }
    for (std::size_t i = 0; i < spalte.size(); ++i)
        lage[spalte[i]] = QPointF(kSpalteX, kSpalteOben + kSpaltenAbstand * static_cast<qreal>(i));
    return lage;
}

QRectF ImBild(const QRectF& schild, const QRectF& bild)
{
    QRectF r = schild;
    // Right and bottom are moved first and left and top last, so a box wider than the picture ends
    // flush left. Example: width 600 in a picture from 0 to 540 is moved right to 540, then left
    // to 0.
    if (r.right() > bild.right())
        r.moveRight(bild.right());
    if (r.bottom() > bild.bottom())
        r.moveBottom(bild.bottom());
    if (r.left() < bild.left())
        r.moveLeft(bild.left());
    if (r.top() < bild.top())
        r.moveTop(bild.top());
    return r;
}
