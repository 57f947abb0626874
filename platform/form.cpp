#include "form.h"

#include "zoom.h"

#include <QEvent>
#include <QFontInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

// Border and caption of a sizeable window on Windows, before the real
// frame is known.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

// Once the window system has framed the window, fix the client size so the
// outer size is the one asked for.
class OuterSizeKeeper : public QObject
{
public:
    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), FOuter(outer)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            const QSize outer = FOuter;
            QTimer::singleShot(0, window, [window, outer] {
                const QSize frame = window->frameGeometry().size() - window->geometry().size();
                // The outer size is that at 100 %; a zoom shows it at its factor.
                if (frame.width() > 0 || frame.height() > 0)
                    Zoom::setBaseSize(window, outer - frame);
            });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QSize FOuter;
};

} // namespace

void installFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")});
}

QFont pixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont pointFont(const QString& family, int points)
{
    return pixelFont(family, (points * 96 + 36) / 72);
}

QFont windowFont()
{
    QFont font = pixelFont(QStringLiteral("MS Sans Serif"), 11);
    // The face stands in for a narrow bitmap font; at 95 % its texts take
    // the widths the layouts were made for.
    if (!QFontInfo(font).exactMatch())
        font.setStretch(95);
    return font;
}

void setOuterGeometry(QWidget* window, int left, int top, int width, int height)
{
    window->move(left, top);
    window->resize(width - kFrameWidth, height - kFrameHeight);
    new OuterSizeKeeper(window, QSize(width, height));
}

} // namespace platform
