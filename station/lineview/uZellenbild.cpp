/*
 * Paints list cells through a cache of images: a cell whose look is fully set by the key built in
 * paint is rendered once and afterwards copied, while any other cell is painted by the base
 * delegate every time. The key gathers text, size, state, features, style, palette colours, device
 * pixel ratio and font, so a change to any of them renders the cell anew; the cache's budget is
 * counted in pixels.
 */
#include "uZellenbild.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace station {
namespace {

// The images kept, in pixels: some three screens of a frame list's cells
// (6 MB).
constexpr qsizetype kBildpunkte = 1'500'000;

} // namespace

// The cache holds at most kBildpunkte pixels, since each inserted image costs its device pixel
// count.
TZellenbild::TZellenbild(QObject* parent) : QStyledItemDelegate(parent), FBilder(kBildpunkte) {}

void TZellenbild::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Without a paint device, a ratio of 1 is assumed.
    const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    // Only what is copied pixel for pixel: a cell at whole pixels (no
    // scaling, a whole device pixel ratio), without what may change without
    // the cell's data saying so.
    const bool kopierbar =
        painter->transform().type() <= QTransform::TxTranslate && dpr == std::floor(dpr) &&
        !(opt.features &
          (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) &&
        !(opt.state & QStyle::State_Editing) && !opt.rect.isEmpty() &&
        static_cast<qsizetype>(opt.rect.width()) * opt.rect.height() < kBildpunkte / 16;
    // A cell of a sixteenth of the budget or more (93 750 pixels; 400×250 is 100 000) is never
    // cached, so one cell cannot crowd out the rest.
    if (!kopierbar) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    // The colour group picks which palette colours enter the key: disabled wins over inactive,
    // which wins over normal.
    const QPalette::ColorGroup gruppe = !(opt.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                        : !(opt.state & QStyle::State_Active) ? QPalette::Inactive
                                                                              : QPalette::Normal;
    const Schluessel schluessel{opt.text,
                                opt.rect.size(),
                                static_cast<unsigned>(opt.state),
                                static_cast<unsigned>(opt.features),
                                static_cast<unsigned>(opt.displayAlignment),
                                static_cast<int>(opt.textElideMode),
                                static_cast<int>(opt.viewItemPosition),
                                static_cast<int>(opt.direction),
                                widget != nullptr ? widget->palette().cacheKey() : 0,
                                widget != nullptr ? widget->style() : nullptr,
                                opt.palette.color(gruppe, QPalette::Text).rgba(),
                                opt.palette.color(gruppe, QPalette::HighlightedText).rgba(),
                                opt.palette.color(gruppe, QPalette::Base).rgba(),
                                opt.backgroundBrush.color().rgba(),
                                static_cast<int>(opt.backgroundBrush.style()),
                                dpr,
                                opt.font};
    // A hit copies the stored image to the cell's corner and skips the base delegate.
    if (const QPixmap* bild = FBilder.object(schluessel)) {
        painter->drawPixmap(opt.rect.topLeft(), *bild);
        return;
    }
    // The image is sized in device pixels, e.g. a 100×20 cell at ratio 2 gives 200×40, and its own
    // ratio makes it draw back at 100×20.
    auto bild = std::make_unique<QPixmap>(opt.rect.size() * dpr);
    bild->setDevicePixelRatio(dpr);
    {
        // What the view put under the cell: its base, and the row's own
        // (alternating or selected), as it draws them before the cell.
        QPainter p(bild.get());
        // The option is moved to the origin, since the image's coordinates start there.
        QStyleOptionViewItem hier = option;
        hier.rect.moveTopLeft(QPoint(0, 0));
        p.fillRect(hier.rect, opt.palette.brush(gruppe, QPalette::Base));
        const QStyle* stil = widget != nullptr ? widget->style() : QApplication::style();
        // The row background is drawn only inside an item view, as such a view paints it before
        // the cell.
        if (qobject_cast<const QAbstractItemView*>(widget) != nullptr)
            stil->drawPrimitive(QStyle::PE_PanelItemViewRow, &hier, &p, widget);
        QStyledItemDelegate::paint(&p, hier, index);
    }
    painter->drawPixmap(opt.rect.topLeft(), *bild);
    const qsizetype kosten = static_cast<qsizetype>(bild->width()) * bild->height();
    // The cache takes ownership of the image; its cost is the device pixel count, 8 000 in the
    // example above.
    FBilder.insert(schluessel, bild.release(), kosten);
}

} // namespace station
