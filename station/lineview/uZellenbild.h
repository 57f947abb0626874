#pragma once
// Item views whose cells are drawn from images kept between repaints: a
// list that grows at its end is painted whole whenever it scrolls, and the
// style's text layout of every cell was most of what that cost.

#include <QCache>
#include <QFont>
#include <QHashFunctions>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace station {

// Draws each cell as the styled delegate does, once, into an image kept by
// everything that decides how the cell looks (its text and colours, size,
// state, font and the view's palette); a repaint of an unchanged cell copies
// the image. Cells with an icon or a check box are drawn as usual.
class TZellenbild : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TZellenbild(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Everything that decides how a cell looks.
    struct Schluessel
    {
        QString text;
        QSize groesse;
        unsigned zustand = 0;
        unsigned merkmale = 0;
        unsigned ausrichtung = 0;
        int kuerzung = 0;
        int lage = 0;
        int richtung = 0;
        qint64 palette = 0;
        const void* stil = nullptr;
        QRgb schrift = 0;
        QRgb markiert = 0;
        QRgb grund = 0;
        QRgb hintergrund = 0;
        int hintergrundArt = 0;
        qreal dpr = 1;
        QFont font;
        bool operator==(const Schluessel&) const = default;
    };
    friend size_t qHash(const Schluessel& s, size_t saat) noexcept
    {
        return qHashMulti(saat, s.text, s.groesse.width(), s.groesse.height(), s.zustand,
                          s.merkmale, s.schrift, s.hintergrund, s.palette, s.stil);
    }

    mutable QCache<Schluessel, QPixmap> FBilder;
};

} // namespace station
