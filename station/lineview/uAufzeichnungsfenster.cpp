#include "uAufzeichnungsfenster.h"

#include "uLeitungsbild.h"
#include "uVcd.h"

#include "platform/dialogs.h"
#include "platform/zoom.h"

#include <QFileInfo>

namespace station {

TLeitungsbild* OeffneAufzeichnung(const QString& pfad, QWidget* parent)
{
    // Read before anything is made: a damaged file opens no window.
    auto quelle = std::make_unique<Aufnahmequelle>(LiesVcdDatei(pfad));
    auto* fenster = new TLeitungsbild(std::move(quelle), QFileInfo(pfad).fileName(), parent);
    OeffnetAufzeichnungen(*fenster);
    // At the station's zoom; opened alone, at the one remembered for Bitlauf.
    if (parent != nullptr)
        platform::Zoom::follow(fenster);
    else
        new platform::Zoom(fenster, QStringLiteral("Bitlauf"));
    // Each opening makes a window; closed, it is gone.
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    fenster->show();
    fenster->raise();
    fenster->activateWindow();
    return fenster;
}

void OeffnetAufzeichnungen(TLeitungsbild& fenster)
{
    QObject::connect(
        &fenster, &TLeitungsbild::AufzeichnungGewaehlt, &fenster, [&fenster](const QString& pfad) {
            platform::guarded([&] { OeffneAufzeichnung(pfad, fenster.parentWidget()); });
        });
}

} // namespace station
