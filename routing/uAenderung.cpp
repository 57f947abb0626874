/*
 * Works out which lines of a table's new text are new or replace an old line, so a step's changes
 * can be marked per node. GeaenderteZeilen first pairs new lines with old lines of the same whole
 * text, then pairs the new lines left over with old leftovers that share a first character.
 * Markieren runs it on each node's three tables and separately flags any node whose table texts
 * differ at all.
 */
#include "uAenderung.h"

#include "platform/memo.h"

#include <deque>
#include <map>

std::vector<TZeilenAenderung> GeaenderteZeilen(const AnsiString& vorher, const AnsiString& nachher)
{
    const std::vector<AnsiString> alt = platform::memotext::lines(vorher);
    const std::vector<AnsiString> neu = platform::memotext::lines(nachher);

    // Old lines by text, in line order, each to be taken once.
    std::map<AnsiString, std::deque<std::size_t>> frei;
    // Equal old lines queue all their indices, so two copies in the new text use both, and a third
    // copy is left over.
    for (std::size_t i = 0; i < alt.size(); ++i)
        frei[alt[i]].push_back(i);
    std::vector<bool> genommen(alt.size(), false);
    std::vector<std::size_t> offen;
    for (std::size_t j = 0; j < neu.size(); ++j) {
        auto it = frei.find(neu[j]);
        if (it != frei.end() && !it->second.empty()) {
            genommen[it->second.front()] = true;
            it->second.pop_front();
        } else {
            offen.push_back(j);
        }
    }

    std::vector<TZeilenAenderung> ergebnis;
    for (const std::size_t j : offen) {
        TZeilenAenderung aenderung{static_cast<int>(j), TZeilenAenderung::Neu};
        if (!neu[j].empty()) {
            // The first untaken old line with the same first character is used up, so two
            // leftovers for one letter cannot both pair with it; in the example AB3 pairs with AB1
            // and becomes Geaendert at Zeile 1. An empty new line never pairs and stays Neu.
            for (std::size_t i = 0; i < alt.size(); ++i) {
                if (!genommen[i] && !alt[i].empty() && alt[i].front() == neu[j].front()) {
                    genommen[i] = true;
                    aenderung.Art = TZeilenAenderung::Geaendert;
                    break;
                }
            }
        }
        ergebnis.push_back(aenderung);
    }
    return ergebnis;
}

TMarken Markieren(const TZustand& vorher, const TZustand& nachher)
{
    TMarken m;
    for (TKnoten x = kErsterKnoten; x <= kLetzterKnoten; ++x) {
        m.Nachbarn[x] = GeaenderteZeilen(vorher.Nachbarn[x], nachher.Nachbarn[x]);
        m.RoutingTabelle[x] = GeaenderteZeilen(vorher.RoutingTabelle[x], nachher.RoutingTabelle[x]);
        m.Verschickt[x] = GeaenderteZeilen(vorher.Verschickt[x], nachher.Verschickt[x]);
        // The texts are compared whole, so a line that only moved sets the flag even when the
        // lists above are empty.
        m.KnotenGeaendert[x] = vorher.Nachbarn[x] != nachher.Nachbarn[x] ||
                               vorher.RoutingTabelle[x] != nachher.RoutingTabelle[x] ||
                               vorher.Verschickt[x] != nachher.Verschickt[x];
    }
    return m;
}
