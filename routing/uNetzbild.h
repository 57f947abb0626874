#pragma once
// The network as a picture, in a window of its own: the nodes A to G, the
// links of the links list with their costs, and for a node clicked on, the
// arrows to where its routing table sends each destination. The main window
// hands it every new state; the picture keeps no table of its own, only
// where the nodes stand, which the user may change by dragging them.

#include "uNetzbildModell.h"
#include "uZustand.h"

#include <QWidget>
#include <optional>

class QLabel;

class TNetzZeichnung : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kRadius = 17;

    explicit TNetzZeichnung(QWidget* parent = nullptr);

    // A new state, and the nodes whose tables the last step changed.
    void Zeigen(const TZustand& zustand, const TKnotenArray<bool>& geaendert);

    std::optional<TKnoten> Gewaehlt() const { return FGewaehlt; }
    void Waehlen(std::optional<TKnoten> knoten);
    QPointF Lage(TKnoten knoten) const { return FLage[knoten]; }
    bool Markiert(TKnoten knoten) const { return FGeaendert[knoten]; }
    const TNetzModell& Netz() const { return FNetz; }
    // The chosen node's arrows; none when no node is chosen.
    const TPfeilModell& Pfeile() const { return FPfeile; }
    QString Status() const;

    QSize sizeHint() const override;

signals:
    void statusGeaendert(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<TKnoten> KnotenBei(QPointF punkt) const;
    void Neuberechnen();

    TZustand FZustand;
    TKnotenArray<bool> FGeaendert;
    TNetzModell FNetz;
    TPfeilModell FPfeile;
    TKnotenArray<QPointF> FLage;
    std::optional<TKnoten> FGewaehlt;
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

    void Zeigen(const TZustand& zustand, const TKnotenArray<bool>& geaendert);

    TNetzZeichnung* pZeichnung = nullptr;
    QLabel* lStatus = nullptr;
};
