#pragma once
// Whether the check code caught what happened to a frame on its way: the
// frame a station sent, read from its own slot's levels, against what a
// receiver read off the line for the same start bit.

#include "uRahmenleser.h"

namespace station {

enum class Pruefurteil
{
    Heil,      // nothing false reaches the receiver: read as sent, or a preamble
    Erkannt,   // read otherwise, and the check code does not match: "~"
    Uebersehen // read otherwise, yet the check code matches: a wrong character
};

// gesendet: what the sending slot drove for the start bit the receiver
// took, read by the same rules; null where no slot started a frame there
// (the start bit itself was noise), and whatever was read is not what
// anyone sent. Bits and whether it was a preamble are compared; the
// receiver's own check decides the rest. A preamble read where none was sent
// (a lone pulse on an idle line) carries no character and is Heil. A frame already sent with a
// wrong check code and read as sent is Heil: the line changed nothing.
Pruefurteil Beurteile(const GelesenerRahmen* gesendet, const GelesenerRahmen& empfangen);

} // namespace station
