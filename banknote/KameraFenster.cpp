/*
 * Shows the default camera's live picture in a window of its own. On Space, Return or Enter it
 * emits the frame then on screen as bildGenommen. The constructor starts the camera through a
 * capture session that feeds the video widget. Closing the window deletes it, and the destructor
 * stops the camera.
 */
#include "KameraFenster.h"

#include "platform/zoom.h"

#include <QCamera>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace scheinblick {

bool kameraVorhanden()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

TKameraFenster::TKameraFenster(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("KameraFenster"));
    setWindowTitle(QStringLiteral("Scheinblick – Kamera"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* spalte = new QVBoxLayout(this);
    pKamera = new QVideoWidget(this);
    pKamera->setObjectName(QStringLiteral("pKamera"));
    pKamera->setMinimumSize(480, 360);
    spalte->addWidget(pKamera, 1);
    lKamera = new QLabel(QStringLiteral("Die Seriennummer groß und gerade ins Bild halten, dann "
                                        "Leertaste oder Eingabetaste: die Nummer wird gelesen."),
                         this);
    lKamera->setObjectName(QStringLiteral("lKamera"));
    lKamera->setWordWrap(true);
    spalte->addWidget(lKamera);

    FKamera = new QCamera(QMediaDevices::defaultVideoInput(), this);
    FSitzung = new QMediaCaptureSession(this);
    FSitzung->setCamera(FKamera);
    FSitzung->setVideoOutput(pKamera);
    FKamera->start();
    // Strong focus lets the window itself receive the key presses that keyPressEvent turns into
    // pictures.
    setFocusPolicy(Qt::StrongFocus);
    platform::Zoom::follow(this);
}

TKameraFenster::~TKameraFenster()
{
    FKamera->stop();
}

void TKameraFenster::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        const QImage bild = pKamera->videoSink()->videoFrame().toImage();
        // A null image, as before the first frame arrives, emits nothing; the key is taken either
        // way.
        if (!bild.isNull())
            emit bildGenommen(bild);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace scheinblick
