#pragma once
// The network as a picture, in a window of its own: the nodes A to G, the
// links of the links list with their costs, and for a node clicked on, the
// arrows to where its routing table sends each destination. The main window
// hands it every new state; the picture keeps no table of its own, only
// where the nodes stand, which the user may change by dragging them.

#include "uAnordnung.h"
#include "uNetzbildModell.h"
#include "uZustand.h"

#include <QPainterPath>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;

class TNetzZeichnung : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kRadius = kKnotenRadius;

    explicit TNetzZeichnung(QWidget* parent = nullptr);

    // A new state, the nodes whose tables the last step changed, and the
    // links cut from the list (drawn dashed).
    void Zeigen(const TZustand& zustand, const TKnotenArray<bool>& geaendert,
                const std::vector<AnsiString>& gekappt = {});

    std::optional<TKnoten> Gewaehlt() const { return FGewaehlt; }
    void Waehlen(std::optional<TKnoten> knoten);
    QPointF Lage(TKnoten knoten) const { return FLage[knoten]; }
    bool Markiert(TKnoten knoten) const { return FGeaendert[knoten]; }
    const TNetzModell& Netz() const { return FNetz; }
    // The chosen node's arrows; none when no node is chosen.
    const TPfeilModell& Pfeile() const { return FPfeile; }
    // The worksheet's title and task, what was not drawn or how to use the
    // picture, then the round count.
    QString Status() const;
    const TBlatt& Blatt() const { return FZustand.Blatt; }
    // A shortest-path tree drawn over the links, as pairs of a node and its
    // predecessor. Once given, a click on a node chooses it for the tree
    // (knotenGeklickt) instead of showing its routing table's arrows.
    void ZeigeBaum(const std::vector<std::pair<TKnoten, TKnoten>>& kanten);
    const std::vector<std::pair<TKnoten, TKnoten>>& Baum() const { return FBaum; }
    // The boxes of the costs and arrow labels as last painted.
    const std::vector<QRectF>& Schilder() const { return FSchilder; }

    QSize sizeHint() const override;

    // The link drawn at a point, if any: its place in Netz().Verbindungen,
    // or in Netz().Gekappt when `gekappt` is set.
    struct TTreffer
    {
        std::size_t Index = 0;
        bool Gekappt = false;
    };
    std::optional<TTreffer> VerbindungBei(QPointF punkt) const;

signals:
    void statusGeaendert(const QString& text);
    // A click on a link: take its line (from 1) out of the links list.
    void verbindungKappen(int zeile);
    // A click on a cut link: put it back.
    void verbindungZurueck(const AnsiString& link);
    // A click on a node while a tree is shown.
    void knotenGeklickt(TKnoten knoten);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<TKnoten> KnotenBei(QPointF punkt) const;
    // The line a link is drawn along, and where its cost stands.
    QPainterPath Weg(const TVerbindung& v, QPointF* schild) const;
    void Neuberechnen();
    // A text in a small box centred on a point, moved inside the picture.
    void Schild(QPainter& p, QPointF mitte, const QString& text, const QColor& farbe);

    TZustand FZustand;
    TKnotenArray<bool> FGeaendert;
    std::vector<AnsiString> FGekappt;
    TNetzModell FNetz;
    TPfeilModell FPfeile;
    TKnotenArray<QPointF> FLage;
    // The shape the nodes were last placed for.
    std::vector<TPaar> FPaare;
    std::vector<QRectF> FSchilder;
    std::optional<TKnoten> FGewaehlt;
    std::vector<std::pair<TKnoten, TKnoten>> FBaum;
    bool FBaumBild = false;
    std::optional<TKnoten> FGezogen;
    QPointF FGriff;
    QPointF FDruck;
    bool FBewegt = false;
};

class TNetzbild : public QWidget
{
    Q_OBJECT
public:
    // With a parent it is still a window of its own, closed with the parent.
    explicit TNetzbild(QWidget* parent = nullptr);

    void Zeigen(const TZustand& zustand, const TKnotenArray<bool>& geaendert,
                const std::vector<AnsiString>& gekappt = {});

    // Above the picture: a loaded worksheet's title and task, hidden without.
    QLabel* lBlatt = nullptr;
    TNetzZeichnung* pZeichnung = nullptr;
    QLabel* lStatus = nullptr;
    // "bis stabil": the main window binds it to its rounds.
    QPushButton* bBisStabil = nullptr;
};
