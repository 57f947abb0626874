#pragma once
// Where the network picture puts its nodes and its labels, without any
// drawing. A node sits on a link when the link's line passes so close to its
// centre that the picture reads as if the link ran through it, as a triangle
// A, B, C reads as a line with A and C far apart and B near between them.

#include "uNetzbildModell.h"

#include <QPointF>
#include <QRectF>
#include <utility>
#include <vector>

// The two ends of a link, the earlier letter first.
using TPaar = std::pair<TKnoten, TKnoten>;

// A node's radius as drawn, and how close the line of a link that does not
// end at a node may come to its centre.
inline constexpr qreal kKnotenRadius = 17;
inline constexpr qreal kFreiraum = kKnotenRadius + 10;

// The pairs of nodes the links join, drawn or cut, each once, in letter
// order; a link of a node to itself joins none.
std::vector<TPaar> Paare(const TNetzModell& netz);

// A node and a link it sits on without being one of its ends.
struct TKnotenAufLink
{
    TKnoten Knoten = kErsterKnoten;
    TPaar Link;
};
std::vector<TKnotenAufLink> KnotenAufLinks(const TKnotenArray<QPointF>& lage,
                                           const std::vector<TPaar>& paare);

// Places in which no node sits on a link: the standard places where they
// do, else the linked nodes on a circle, in the order whose links cross
// least, and the others in a column to its right. All lie in the picture's
// first 540 x 370 pixels (its size at start), a node's radius from the edge.
TKnotenArray<QPointF> Anordnung(const std::vector<TPaar>& paare);

// A label's box moved by the least so that it lies inside the picture; one
// larger than the picture keeps to its top left.
QRectF ImBild(const QRectF& schild, const QRectF& bild);
