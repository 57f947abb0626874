/*
 * Scales a window and its controls by keeping each widget's 100 % base (place, smallest and
 * largest size, font) and each layout's base (margins, spacing, spacer sizes) in hashes, and
 * setting factor × base on every step. The constructor registers the program's window through
 * addWindow, which takes all bases with see() before anything is scaled. setPercent then runs
 * apply on every live window, which goes through applyTree, applyWidget and applyLayout. The event
 * filter that see() installs keeps bases current: moves and resizes are divided back by the
 * factor, and children made later are seen and scaled at once. FApplying is true around the zoom's
 * own changes so the filter does not read them back as the program's.
 */
#include "zoom.h"

#include <QAction>
#include <QChildEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSpacerItem>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

// Returns the first step strictly above percent, e.g. 130 gives 150 and 150 gives 175; 250 or more
// finds none and stays at 250.
int nextZoom(int percent)
{
    for (const int step : kZoomSteps)
        if (step > percent)
            return step;
    return kZoomSteps.back();
}

// Walks the steps from the top, so 130 gives 125 and 150 gives 125; 100 or less finds none and
// gives 100.
int previousZoom(int percent)
{
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < percent)
            return *it;
    return kZoomSteps.front();
}

// Keeps the last step not above percent, e.g. 180 gives 175 and 999 gives 250; anything below 100
// never replaces the starting value, so 40 gives 100.
int validZoom(int percent)
{
    int valid = kZoomSteps.front();
    for (const int step : kZoomSteps)
        if (step <= percent)
            valid = step;
    return valid;
}

namespace {

// The factor a governed window is shown at, for the widgets that draw
// themselves.
constexpr char kFactor[] = "netzlehreZoom";
// The settings key under which setPercent stores the step and the constructor reads it back.
const QString kKey = QStringLiteral("Ansicht/Zoom");

int scaledLength(int length, qreal factor)
{
    return static_cast<int>(std::lround(length * factor));
}

QSize scaledSize(QSize size, qreal factor)
{
    return {scaledLength(size.width(), factor), scaledLength(size.height(), factor)};
}

// A smallest or largest size: "none" (0, or the largest there is) stays.
int scaledLimit(int length, qreal factor)
{
    // 0 (no minimum) and QWIDGETSIZE_MAX (no maximum) pass unchanged at any factor; any other
    // limit is scaled and capped, so 10,000,000 at 2.5 becomes QWIDGETSIZE_MAX rather than
    // 25,000,000.
    if (length <= 0 || length >= QWIDGETSIZE_MAX)
        return length;
    return std::min(scaledLength(length, factor), QWIDGETSIZE_MAX);
}

QSize scaledLimits(QSize size, qreal factor)
{
    return {scaledLimit(size.width(), factor), scaledLimit(size.height(), factor)};
}

// A pixel-sized font is scaled in whole pixels with at least 1; a point-sized font is scaled in
// fractional points; a font with neither size set is returned as it is.
QFont scaledFont(const QFont& font, qreal factor)
{
    QFont scaled = font;
    if (font.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, scaledLength(font.pixelSize(), factor)));
    else if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * factor);
    return scaled;
}

// A label sized to its text: zoomed, it stays large enough for it, as a
// font's text does not grow exactly with its size.
bool fitsItsText(const QWidget* widget)
{
    // Judged when the base is taken and again after each resize the program makes: the label must
    // have text and stand exactly at its size hint.
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label && !label->text().isEmpty() && label->size() == label->sizeHint();
}

// Containers whose children the window itself lays out: the zoom goes on
// into them. Other controls are scaled as a whole.
bool opensChildren(const QWidget* widget)
{
    // The meta-object is compared exactly, so subclasses of QWidget or QFrame (a QLabel, for one)
    // count as single controls, while any QGroupBox or QSplitter, subclass or not, is opened.
    const QMetaObject* kind = widget->metaObject();
    return kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject ||
           qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QSplitter*>(widget);
}

// Parts Qt makes for itself (a splitter's handles, a scroll area's viewport).
bool isOwnPart(const QWidget* widget)
{
    // Windows are left out because they are registered on their own through addWindow or follow.
    return widget->isWindow() || qobject_cast<const QSplitterHandle*>(widget) ||
           widget->objectName().startsWith(QLatin1String("qt_"));
}

bool layoutHolds(const QLayout* layout, const QWidget* widget)
{
    // Searches nested layouts as well, since a widget may sit in a sub-layout of its parent's
    // layout.
    if (layout->indexOf(widget) >= 0)
        return true;
    for (int i = 0; i < layout->count(); ++i)
        if (const QLayout* inner = layout->itemAt(i)->layout(); inner && layoutHolds(inner, widget))
            return true;
    return false;
}

// The parent places the widget by its pixels, not by a layout or splitter.
bool placedByPixels(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    // A splitter's children and a window are never placed by pixels; otherwise a child is, when
    // its parent has no layout or none of the parent's layouts holds it.
    if (!parent || widget->isWindow() || qobject_cast<const QSplitter*>(parent))
        return false;
    return !parent->layout() || !layoutHolds(parent->layout(), widget);
}

// The controls of a window the zoom scales, parents before children.
void collect(QWidget* root, std::vector<QWidget*>& controls)
{
    // Depth first, each widget pushed before its own children, so applyWidget sets a parent's font
    // and size before its children's.
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || isOwnPart(widget))
            continue;
        controls.push_back(widget);
        if (opensChildren(widget))
            collect(widget, controls);
    }
}

// Each action's shortcuts work only while its window is active; addWindow adds the same three
// actions to every governed window.
QAction* zoomAction(QObject* parent, const char* name, const QString& text,
                    QList<QKeySequence> keys)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    // Two bindings of one action to the same keys would make both ambiguous.
    QList<QKeySequence> unique;
    for (const QKeySequence& key : keys)
        if (!key.isEmpty() && !unique.contains(key))
            unique.append(key);
    action->setShortcuts(unique);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

} // namespace

// The actions are made first because addWindow adds them to the window. The bases are taken while
// FPercent is still 100, so the window's factor property starts at 1.
Zoom::Zoom(QWidget* window, const QString& program) : QObject(window), FProgram(program)
{
    setObjectName(QStringLiteral("zoom"));
    QList<QKeySequence> in = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    // "+" lies over "=" on many keyboards; the keypad's keys as well.
    in << QKeySequence(Qt::CTRL | Qt::Key_Plus) << QKeySequence(Qt::CTRL | Qt::Key_Equal)
       << QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus);
    QList<QKeySequence> out = QKeySequence::keyBindings(QKeySequence::ZoomOut);
    out << QKeySequence(Qt::CTRL | Qt::Key_Minus)
        << QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus);
    FIn = zoomAction(this, "aVergroessern", QStringLiteral("Vergrößern"), in);
    FOut = zoomAction(this, "aVerkleinern", QStringLiteral("Verkleinern"), out);
    FReset = zoomAction(this, "aOriginalgroesse", QStringLiteral("Originalgröße"),
                        {QKeySequence(Qt::CTRL | Qt::Key_0),
                         QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0)});
    connect(FIn, &QAction::triggered, this, [this] { setPercent(nextZoom(FPercent)); });
    connect(FOut, &QAction::triggered, this, [this] { setPercent(previousZoom(FPercent)); });
    connect(FReset, &QAction::triggered, this, [this] { setPercent(kZoomSteps.front()); });

    addWindow(window, false);
    // A missing key gives 100, and a stored value between steps is lowered to one, e.g. 130
    // becomes 125. At 100 setPercent returns early, so updateActions is called after it to set the
    // actions' enabled state in that case as well.
    setPercent(validZoom(
        QSettings(QStringLiteral("Netzlehre"), FProgram).value(kKey, kZoomSteps.front()).toInt()));
    updateActions();
}

Zoom::~Zoom() = default;

// Looks for a Zoom among the direct children of the widget's window, then of each window above it
// through the parents; a follower has no Zoom of its own, so it finds that of the program's
// window.
Zoom* Zoom::of(const QWidget* widget)
{
    for (const QWidget* w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (auto* zoom = w->findChild<Zoom*>(QString(), Qt::FindDirectChildrenOnly))
            return zoom;
    }
    return nullptr;
}

// Reads the property that addWindow and apply set on the window; a window never registered has no
// property and gives 1.
qreal Zoom::factorFor(const QWidget* widget)
{
    if (!widget)
        return 1;
    const QVariant factor = widget->window()->property(kFactor);
    return factor.isValid() ? factor.toReal() : 1;
}

QPoint Zoom::scaled(const QWidget* widget, QPoint base)
{
    const qreal factor = factorFor(widget);
    return {scaledLength(base.x(), factor), scaledLength(base.y(), factor)};
}

QSize Zoom::scaled(const QWidget* widget, QSize base)
{
    return scaledSize(base, factorFor(widget));
}

QRect Zoom::scaled(const QWidget* widget, const QRect& base)
{
    return {scaled(widget, base.topLeft()), scaled(widget, base.size())};
}

void Zoom::follow(QWidget* window)
{
    // The zoom is looked up from the parent, and a window already registered is not added twice.
    Zoom* zoom = window ? of(window->parentWidget()) : nullptr;
    if (!zoom || zoom->windowRecord(window))
        return;
    // A follower starts with factor property 1 as its controls are built at 100 %; when the zoom
    // stands elsewhere it is scaled at once from 1, its size growing by the whole factor.
    zoom->addWindow(window, true);
    if (zoom->FPercent != kZoomSteps.front())
        zoom->apply(zoom->FWindows.back(), 1);
}

// Without a zoom, or for a follower, the size is taken as it is. For the program's window it
// becomes the 100 % size that apply scales on every step, e.g. 800 × 600 shown at 150 % as 1200 ×
// 900.
void Zoom::setBaseSize(QWidget* window, QSize size)
{
    Zoom* zoom = of(window);
    Window* record = zoom ? zoom->windowRecord(window) : nullptr;
    if (!record || record->followsSize) {
        window->resize(size);
        return;
    }
    record->size = size;
    const QScopedValueRollback applying(zoom->FApplying, true);
    window->resize(scaledSize(size, zoom->factor()));
}

void Zoom::setPercent(int percent)
{
    // Out-of-range values are clamped, e.g. 300 to 250; an unchanged step does no work and emits
    // nothing.
    percent = std::clamp(percent, kZoomSteps.front(), kZoomSteps.back());
    if (percent == FPercent)
        return;
    // The old factor lets a follower grow from its current size: 125 % to 150 % turns 800 pixels
    // into 800 × 1.2 = 960.
    const qreal from = factor();
    FPercent = percent;
    // Records whose window was destroyed have a null QPointer and are dropped before apply runs on
    // each remaining record.
    std::erase_if(FWindows, [](const Window& w) { return w.window.isNull(); });
    for (Window& window : FWindows)
        apply(window, from);
    QSettings(QStringLiteral("Netzlehre"), FProgram).setValue(kKey, FPercent);
    updateActions();
    emit changed(factor());
}

void Zoom::AddTo(QMenu* menu) const
{
    menu->addSeparator();
    menu->addActions({FIn, FOut, FReset});
}

void Zoom::updateActions()
{
    FIn->setEnabled(FPercent < kZoomSteps.back());
    FOut->setEnabled(FPercent > kZoomSteps.front());
    FReset->setEnabled(FPercent != kZoomSteps.front());
}

// The pointer points into FWindows and is only good until the vector next grows or has records
// erased.
Zoom::Window* Zoom::windowRecord(const QWidget* window)
{
    for (Window& w : FWindows)
        if (w.window == window)
            return &w;
    return nullptr;
}

void Zoom::addWindow(QWidget* window, bool follower)
{
    // For the program's window the size taken here is its 100 % size, as the constructor calls
    // this before any step is applied.
    FWindows.push_back({window, window->size(), follower});
    window->setProperty(kFactor, follower ? 1.0 : factor());
    window->addActions({FIn, FOut, FReset});
    // Every base now, while the window is as it was built.
    see(window);
    std::vector<QWidget*> controls;
    collect(window, controls);
    for (QWidget* control : controls)
        see(control);
}

// Only the first call for a widget takes its base; later calls return the stored one, so bases
// stay at 100 % whatever the factor.
Zoom::Base& Zoom::see(QWidget* widget)
{
    auto it = FBases.find(widget);
    if (it != FBases.end())
        return *it;
    Base base;
    base.geometry = widget->geometry();
    base.minimum = widget->minimumSize();
    base.maximum = widget->maximumSize();
    base.font = widget->font();
    base.ownFont = widget->testAttribute(Qt::WA_SetFont);
    base.fitsText = fitsItsText(widget);
    // The filter on a pixel-placed control reads back its moves and resizes; on a window or
    // container it catches children polished later.
    if (placedByPixels(widget))
        widget->installEventFilter(this);
    if (widget->isWindow() || opensChildren(widget)) {
        widget->installEventFilter(this);
        if (QLayout* layout = widget->layout())
            applyLayout(layout, 0); // takes its base only
    }
    // Removing the base when the widget is destroyed means a new widget at the same address takes
    // a fresh one.
    connect(widget, &QObject::destroyed, this, [this, widget] { FBases.remove(widget); });
    return *FBases.insert(widget, base);
}

void Zoom::apply(Window& window, qreal from)
{
    QWidget* w = window.window;
    const qreal to = factor();
    const QScopedValueRollback applying(FApplying, true);
    // Set before the tree is scaled, so widgets that draw themselves read the new factor.
    w->setProperty(kFactor, to);
    applyTree(w, to);
    // A maximized or full-screen window keeps the size the window system gives it.
    if (!w->isMaximized() && !w->isFullScreen()) {
        if (window.followsSize)
            w->resize(scaledSize(w->size(), to / from));
        else
            w->resize(scaledSize(window.size, to));
    }
    w->update();
}

void Zoom::applyTree(QWidget* root, qreal factor)
{
    applyWidget(root, factor);
    std::vector<QWidget*> controls;
    if (root->isWindow() || opensChildren(root))
        collect(root, controls);
    for (QWidget* control : controls)
        applyWidget(control, factor);
}

void Zoom::applyWidget(QWidget* widget, qreal factor)
{
    const Base& base = see(widget);
    // At 100 % a window that had no font of its own inherits again; windows and widgets with their
    // own font are otherwise given their base font scaled, and all other widgets take the scaled
    // font down from their window.
    if (widget->isWindow() && !base.ownFont && factor == 1)
        widget->setFont(QFont()); // inherits again, as it did
    else if (base.ownFont || widget->isWindow())
        widget->setFont(factor == 1 ? base.font : scaledFont(base.font, factor));

    const QSize minimum = scaledLimits(base.minimum, factor);
    const QSize maximum = scaledLimits(base.maximum, factor);
    if (widget->minimumSize() != minimum || widget->maximumSize() != maximum) {
        // Clearing the minimum first keeps the new maximum from being set below the old minimum,
        // as when going from 250 % back to 100 %.
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(maximum);
        widget->setMinimumSize(minimum);
    }
    if (!widget->isWindow() && placedByPixels(widget)) {
        // Base (10, 20, 80 × 24) at 1.25 becomes (13, 25, 100 × 30).
        widget->setGeometry(QRect(QPoint(scaledLength(base.geometry.x(), factor),
                                         scaledLength(base.geometry.y(), factor)),
                                  scaledSize(base.geometry.size(), factor)));
        // Text does not grow exactly with its font, so a label sized to its text is widened to its
        // size hint where the scaled base falls short.
        if (base.fitsText && factor != 1)
            widget->resize(widget->size().expandedTo(widget->sizeHint()));
    }
    // Layouts are scaled only in windows and plain containers; a compound control's inner layout
    // follows its font and size.
    if (QLayout* layout = widget->layout(); layout && (widget->isWindow() || opensChildren(widget)))
        applyLayout(layout, factor);
}

// Factor 0 only takes the layout's base, the first time it is seen.
void Zoom::applyLayout(QLayout* layout, qreal factor)
{
    // On first sight the margins and spacing are recorded, and forgotten when the layout is
    // destroyed.
    auto it = FLayouts.find(layout);
    if (it == FLayouts.end()) {
        it = FLayouts.insert(layout, {layout->contentsMargins(), layout->spacing(), {}});
        connect(layout, &QObject::destroyed, this, [this, layout] { FLayouts.remove(layout); });
    }
    LayoutBase& base = *it;
    if (factor > 0) {
        const QMargins& m = base.margins;
        layout->setContentsMargins(scaledLength(m.left(), factor), scaledLength(m.top(), factor),
                                   scaledLength(m.right(), factor),
                                   scaledLength(m.bottom(), factor));
        // A spacing of -1 stands for the style's spacing and is left alone.
        if (base.spacing >= 0)
            layout->setSpacing(scaledLength(base.spacing, factor));
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout()) {
            applyLayout(inner, factor);
        } else if (QSpacerItem* spacer = item->spacerItem()) {
            // A spacer's base is its size hint when first met, whether at factor 0 or during a
            // real pass.
            const QSize size = base.spacers.contains(spacer)
                                   ? base.spacers.value(spacer)
                                   : *base.spacers.insert(spacer, spacer->sizeHint());
            if (factor > 0) {
                const QSizePolicy policy = spacer->sizePolicy();
                spacer->changeSize(scaledLength(size.width(), factor),
                                   scaledLength(size.height(), factor), policy.horizontalPolicy(),
                                   policy.verticalPolicy());
            }
        }
    }
    // Invalidating makes the layout place its items again with the new margins, spacing and spacer
    // sizes.
    if (factor > 0)
        layout->invalidate();
}

bool Zoom::eventFilter(QObject* watched, QEvent* event)
{
    // Only observes; it always returns false so every event still reaches its widget.
    if (FApplying || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize: {
        // The program moved or sized the control: read back in 100 % pixels.
        auto it = FBases.find(widget);
        if (it == FBases.end() || widget->isWindow() || !placedByPixels(widget))
            break;
        const qreal f = factor();
        // Divides by the factor in force: at 150 % a move to x = 45 stores 30, which scaled()
        // turns back into 45; at 125 % a value of 13 stores 10.
        const auto back = [f](int length) { return static_cast<int>(std::lround(length / f)); };
        const QRect now = widget->geometry();
        if (event->type() == QEvent::Move)
            it->geometry.moveTopLeft(QPoint(back(now.x()), back(now.y())));
        else
            it->geometry.setSize(QSize(back(now.width()), back(now.height())));
        it->fitsText = fitsItsText(widget);
        break;
    }
    case QEvent::ChildPolished: {
        // A control made after the window was built, in 100 % pixels.
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        // ChildPolished is caught on a window or container; a child that is Qt's own part or
        // already has a base is skipped.
        if (!child || isOwnPart(child) || FBases.contains(child))
            break;
        const qreal f = factor();
        see(child);
        std::vector<QWidget*> controls;
        if (opensChildren(child))
            collect(child, controls);
        for (QWidget* control : controls)
            see(control);
        // At 100 % the bases are already what is shown. Otherwise the child's tree is scaled, and
        // the parent's layout again so that any spacers or sub-layouts added with the child are
        // scaled as well.
        if (f != 1) {
            const QScopedValueRollback applying(FApplying, true);
            applyTree(child, f);
            if (QLayout* layout = widget->layout())
                applyLayout(layout, f);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace platform
