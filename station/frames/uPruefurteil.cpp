#include "uPruefurteil.h"

namespace station {

Pruefurteil Beurteile(const GelesenerRahmen* gesendet, const GelesenerRahmen& empfangen)
{
    if (gesendet != nullptr && gesendet->bits == empfangen.bits &&
        gesendet->praeambel == empfangen.praeambel)
        return Pruefurteil::Heil;
    // A preamble carries no character: the receiver passes it over.
    if (empfangen.praeambel)
        return Pruefurteil::Heil;
    return empfangen.stimmt ? Pruefurteil::Uebersehen : Pruefurteil::Erkannt;
}

} // namespace station
