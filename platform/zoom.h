#pragma once
// Zoom for a projector: Ctrl++ (also Ctrl+= and the keypad's +), Ctrl+- and
// Ctrl+0 scale a program's window as a whole, fonts, controls, places and
// the window's size, in steps from 100 % to 250 %. The step is remembered
// for the user (QSettings "Netzlehre"/<program>, key "Ansicht/Zoom").
//
// The windows keep laying themselves out in 100 % pixels; the zoom keeps
// each control's base (place, smallest and largest size, font) and shows
// factor × base. At 100 % every control is exactly its base again.
//
// Which controls: the window and its descendants down through plain
// containers (QWidget, QFrame, QGroupBox, QSplitter). A compound control
// (a combo box, a memo, a list) is scaled as one: its inner parts follow its
// font and size. A control's place is scaled only where its parent places
// it by pixels, not where a layout or a splitter does; there the layout's
// margins and spacing are scaled instead.
//
// When a base is taken: when the zoom first sees a control, whatever the
// factor then. Windows build their controls in 100 % pixels, so a control
// made while zoomed is seen as it is polished (before it first shows) and
// scaled at once. A label sized to its text keeps at least the size its text
// needs when zoomed, as text does not grow exactly with its font. A
// control's later moves and resizes by the program are
// read back as zoomed pixels, base = geometry / factor: exact at 100 %, and
// exact at any step for a value the program passed through scaled(), which
// is how a window places a control in 100 % pixels after it is built. Fonts
// set after the zoom has seen a control are not followed.
//
// Windows other than the program's window (the line window, the network
// picture, the help) follow its zoom from when they call follow(); their
// size grows and shrinks with the factor from what the user left it at.
// Widgets that draw themselves multiply by factorFor(this).

#include <QFont>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <array>
#include <vector>

class QAction;
class QLayout;
class QMenu;
class QSpacerItem;
class QWidget;

namespace platform {

// The steps, in percent.
inline constexpr std::array<int, 6> kZoomSteps{100, 125, 150, 175, 200, 250};

// The next larger step after `percent` (a value between steps: the step
// above it), the largest staying where it is.
int nextZoom(int percent);
// The next smaller step, 100 staying where it is.
int previousZoom(int percent);
// A remembered value made a step: the largest step not above it; 100 for
// anything below 100.
int validZoom(int percent);

class Zoom : public QObject
{
    Q_OBJECT
public:
    // A child of the program's window: takes the bases of its controls,
    // adds the three actions to it and shows the remembered step.
    Zoom(QWidget* window, const QString& program);
    ~Zoom() override;

    // The zoom of a widget's program: that of its window or of a window it
    // belongs to; null when there is none.
    static Zoom* of(const QWidget* widget);
    // The factor a widget is shown at; 1 where no zoom governs its window.
    static qreal factorFor(const QWidget* widget);
    // 100 % pixels as a widget is shown now, for a program that places a
    // control after its window is built.
    static QPoint scaled(const QWidget* widget, QPoint base);
    static QSize scaled(const QWidget* widget, QSize base);
    static QRect scaled(const QWidget* widget, const QRect& base);

    // A window of the program that follows this zoom from now on, whose
    // parent (or an ancestor's window) has a zoom; none: nothing happens.
    static void follow(QWidget* window);
    // The program's window's own size at 100 %, when the window system
    // names it only once the window is shown; shown at the factor.
    static void setBaseSize(QWidget* window, QSize size);

    int percent() const { return FPercent; }
    qreal factor() const { return FPercent / 100.0; }
    void setPercent(int percent);

    QAction* zoomIn() const { return FIn; }       // "Vergrößern"
    QAction* zoomOut() const { return FOut; }     // "Verkleinern"
    QAction* zoomReset() const { return FReset; } // "Originalgröße"
    // Appends the three entries to a context menu.
    void AddTo(QMenu* menu) const;

signals:
    // After every control has taken the new factor.
    void changed(qreal factor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Base
    {
        QRect geometry;
        bool placed = false; // the parent places it by pixels
        QSize minimum;
        QSize maximum;
        QFont font;
        bool ownFont = false;
        bool fitsText = false; // a label sized to its text
    };
    struct LayoutBase
    {
        QMargins margins;
        int spacing = -1;
        QHash<QSpacerItem*, QSize> spacers;
    };
    struct Window
    {
        QPointer<QWidget> window;
        QSize size;               // the program's window: its size at 100 %
        bool followsSize = false; // another window: grows from its current size
    };

    void addWindow(QWidget* window, bool follower);
    void apply(Window& window, qreal from);
    void applyTree(QWidget* root, qreal factor);
    void applyWidget(QWidget* widget, qreal factor);
    void applyLayout(QLayout* layout, qreal factor);
    Base& see(QWidget* widget);
    void updateActions();
    Window* windowRecord(const QWidget* window);

    QString FProgram;
    int FPercent = 100;
    bool FApplying = false;
    std::vector<Window> FWindows; // the program's window first
    QHash<const QWidget*, Base> FBases;
    QHash<const QLayout*, LayoutBase> FLayouts;
    QAction* FIn = nullptr;
    QAction* FOut = nullptr;
    QAction* FReset = nullptr;
};

} // namespace platform
