#include "mTVerlauf.h"

#include <utility>

TVerlauf::TVerlauf(Leser lesen, Schreiber schreiben, Melder melden, std::size_t tiefe)
    : FLesen(std::move(lesen)), FSchreiben(std::move(schreiben)), FMelden(std::move(melden)),
      FTiefe(tiefe), FStand(FLesen())
{}

void TVerlauf::Merken(const TZustand& vorher, const TZustand& nachher)
{
    FStand = nachher;
    if (vorher == nachher)
        return;
    FZurueck.push_back(vorher);
    if (FZurueck.size() > FTiefe)
        FZurueck.pop_front();
    FVor.clear();
}

void TVerlauf::Melden(TWechsel wechsel, const TZustand& vorher, const TZustand& nachher) const
{
    if (FMelden)
        FMelden(wechsel, vorher, nachher);
}

void TVerlauf::HandeingabeAbschliessen()
{
    const TZustand jetzt = FLesen();
    if (jetzt == FStand)
        return;
    const TZustand vorher = FStand;
    Merken(vorher, jetzt);
    Melden(TWechsel::Handeingabe, vorher, jetzt);
}

void TVerlauf::Schritt(const std::function<void()>& schritt)
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    auto abschliessen = [&] {
        const TZustand nachher = FLesen();
        Merken(vorher, nachher);
        Melden(TWechsel::Schritt, vorher, nachher);
    };
    try {
        schritt();
    } catch (...) {
        abschliessen();
        throw;
    }
    abschliessen();
}

void TVerlauf::Laden(const TZustand& neu)
{
    HandeingabeAbschliessen();
    const TZustand vorher = FStand;
    FSchreiben(neu);
    Merken(vorher, FLesen());
    Melden(TWechsel::Laden, vorher, FStand);
}

bool TVerlauf::Zurueck()
{
    HandeingabeAbschliessen();
    if (FZurueck.empty())
        return false;
    const TZustand vorher = FStand;
    FVor.push_back(FStand);
    FStand = std::move(FZurueck.back());
    FZurueck.pop_back();
    FSchreiben(FStand);
    Melden(TWechsel::Zurueck, vorher, FStand);
    return true;
}

bool TVerlauf::Vor()
{
    HandeingabeAbschliessen();
    if (FVor.empty())
        return false;
    const TZustand vorher = FStand;
    FZurueck.push_back(FStand);
    FStand = std::move(FVor.back());
    FVor.pop_back();
    FSchreiben(FStand);
    Melden(TWechsel::Vor, vorher, FStand);
    return true;
}

bool TVerlauf::HandeingabeOffen() const
{
    return FLesen() != FStand;
}

bool TVerlauf::KannZurueck() const
{
    return KannZurueck(FLesen());
}

bool TVerlauf::KannVor() const
{
    return KannVor(FLesen());
}

bool TVerlauf::KannZurueck(const TZustand& jetzt) const
{
    return !FZurueck.empty() || jetzt != FStand;
}

bool TVerlauf::KannVor(const TZustand& jetzt) const
{
    return !FVor.empty() && jetzt == FStand;
}
