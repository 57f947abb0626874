#include "uZustand.h"

namespace {

void Schreiben(platform::TStrings& memo, const AnsiString& text)
{
    if (memo.Text() != text)
        memo.SetText(text);
}

} // namespace

TZustand TabellenLesen(const TTabellen& t, const QString& infinity)
{
    TZustand z;
    z.Links = t.Routen->Text();
    z.Infinity = infinity;
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
        z.Nachbarn[x] = t.Nachbarn[x]->Text();
        z.RoutingTabelle[x] = t.RoutingTabelle[x]->Text();
        z.Verschickt[x] = t.Verschickt[x]->Text();
    }
    return z;
}

void TabellenSchreiben(const TTabellen& t, const TZustand& z)
{
    Schreiben(*t.Routen, z.Links);
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
        Schreiben(*t.Nachbarn[x], z.Nachbarn[x]);
        Schreiben(*t.RoutingTabelle[x], z.RoutingTabelle[x]);
        Schreiben(*t.Verschickt[x], z.Verschickt[x]);
    }
}
