#pragma once
// "Scheinblick – Kamera": the camera's picture; the space bar or Return takes
// the frame shown and hands it on to be read. Built where Qt Multimedia is.

#include <QImage>
#include <QWidget>

class QCamera;
class QLabel;
class QMediaCaptureSession;
class QVideoWidget;

namespace scheinblick {

// Whether the system names a camera.
bool kameraVorhanden();

class TKameraFenster : public QWidget
{
    Q_OBJECT
public:
    explicit TKameraFenster(QWidget* parent);
    ~TKameraFenster() override;

    QVideoWidget* pKamera;
    QLabel* lKamera;

signals:
    void bildGenommen(const QImage& bild);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCamera* FKamera;
    QMediaCaptureSession* FSitzung;
};

} // namespace scheinblick
