/*
 * Makes a station's line object and its workers' logs the Leitungsquelle that the line picture's
 * history reads from. Line and slot edges, the current time and the network state come from
 * TNetzHW, receiver reads and collisions come from the shared Mitschnitt, and the settings come
 * from the callback on each call; every method only forwards.
 */
#include "uStationsquelle.h"

#include "mTNetzHW.h"

namespace station {

Stationsquelle::Stationsquelle(TNetzHW& netz, std::shared_ptr<Mitschnitt> mitschnitt,
                               std::function<Einstellung()> einstellung)
    : FNetz(netz), FMitschnitt(std::move(mitschnitt)), FEinstellung(std::move(einstellung))
{}

Zeit Stationsquelle::HoleVerlauf(Zeit seit, std::vector<Flanke>& aus)
{
    return FNetz.HoleVerlauf(seit, aus);
}

Zeit Stationsquelle::HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                            std::vector<Platzflanke>& plaetze)
{
    return FNetz.HoleVerlauf(seit, aus, &plaetze);
}

std::uint64_t Stationsquelle::HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>& aus)
{
    return FMitschnitt->empfang.Lies(ab, aus);
}

std::uint64_t Stationsquelle::HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>& aus)
{
    return FMitschnitt->kollisionen.Lies(ab, aus);
}

Zeit Stationsquelle::Jetzt()
{
    return FNetz.Jetzt();
}

bool Stationsquelle::HoleNetzstand(Netzstand& aus)
{
    return FNetz.HoleNetzstand(aus);
}

} // namespace station
