#pragma once
// A station's line object and its workers' logs as the source of the line
// picture's history.

#include "mTLeitungsverlauf.h"

#include <functional>
#include <memory>

class TNetzHW;

namespace station {

// A station's own source: the record of its line object (a virtual bus keeps
// one, a serial port none), its workers' logs, and its receiver's settings
// as einstellung gives them.
class Stationsquelle : public Leitungsquelle
{
public:
    Stationsquelle(TNetzHW& netz, std::shared_ptr<Mitschnitt> mitschnitt,
                   std::function<Einstellung()> einstellung);

    Zeit HoleVerlauf(Zeit seit, std::vector<Flanke>& aus) override;
    Zeit HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                std::vector<Platzflanke>& plaetze) override;
    std::uint64_t HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>& aus) override;
    std::uint64_t HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>& aus) override;
    Einstellung HoleEinstellung() override { return FEinstellung(); }
    Zeit Jetzt() override;
    bool HoleNetzstand(Netzstand& aus) override;

private:
    TNetzHW& FNetz;
    std::shared_ptr<Mitschnitt> FMitschnitt;
    std::function<Einstellung()> FEinstellung;
};

} // namespace station
