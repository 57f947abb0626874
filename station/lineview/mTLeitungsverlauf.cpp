#include "mTLeitungsverlauf.h"

#include "platform/ansi.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace station {
namespace {

// Hard bounds beside the span of time kept, so that no source, however busy
// or odd its clock, makes the picture grow without end. Each is several
// times what three stations at 1000 bit/s bring in the span kept.
constexpr std::size_t kMaxFlanken = 1'000'000;
constexpr std::size_t kMaxRahmen = 20'000;
constexpr std::size_t kMaxLesungen = 20'000;
constexpr std::size_t kMaxKollisionen = 200'000;

} // namespace

// Taken once by the history: the picture's clock does not follow a change of
// the time zone or of summer time while it runs, and no label asks the time
// zone again.
Zeit Leitungsquelle::WanduhrVersatz()
{
    const QDateTime jetzt = QDateTime::currentDateTime();
    const Zeit lokal = (jetzt.toMSecsSinceEpoch() + jetzt.offsetFromUtc() * Zeit{1000}) * 1'000'000;
    return lokal - Jetzt();
}

TLeitungsverlauf::TLeitungsverlauf(Leitungsquelle& quelle, Zeit aufbewahrung, Zeit ersterBlick)
    : FQuelle(quelle), FAufbewahrung(aufbewahrung), FErsterBlick(ersterBlick),
      FWanduhrVersatz(quelle.WanduhrVersatz())
{}

TLeitungsverlauf::Aenderung TLeitungsverlauf::Aktualisiere()
{
    Aenderung aenderung;
    const Leitungsquelle::Einstellung einstellung = FQuelle.HoleEinstellung();
    FEinstellung = einstellung;
    const Zeit jetzt = FQuelle.Jetzt();

    FMitNetz = FQuelle.HoleNetzstand(FNetz);
    if (!FMitNetz)
        FNetz = {};

    FNeu.clear();
    FNeuePlaetze.clear();
    // After a long pause (a hidden window) the record may no longer hold
    // everything since the last fetch: it begins anew.
    if (FSeit >= 0 && jetzt - FSeit > FErsterBlick)
        FSeit = -1;
    // A record that begins (or begins again) is taken from as far back as it
    // is sure to hold, but never from before what is already kept.
    const Zeit seit = FSeit >= 0 ? FSeit : std::max(jetzt - FErsterBlick, FHorizont);
    const Zeit gemeldet = FQuelle.HoleVerlaufMitPlaetzen(seit, FNeu, FNeuePlaetze);
    FMitAufzeichnung = gemeldet >= 0;
    if (FMitAufzeichnung) {
        const Zeit horizont = std::max(gemeldet, seit);
        NimmVerlauf(seit, horizont, FNeu, FNeuePlaetze);
        FNeueLuecken.clear();
        FQuelle.HoleLuecken(seit, FNeueLuecken);
        for (Abschnitt l : FNeueLuecken) {
            l.von = std::max(l.von, seit);
            l.bis = std::min(l.bis, horizont);
            if (l.bis <= l.von)
                continue;
            if (!FLuecken.empty() && FLuecken.back().bis >= l.von)
                FLuecken.back().bis = std::max(FLuecken.back().bis, l.bis);
            else
                FLuecken.push_back(l);
        }
        Rahmenfolge folge;
        if (FRahmenleser != nullptr) {
            folge.weiter = horizont; // the reader reads; the line is kept for the picture
        } else {
            if (!FImTakt) {
                const Ruhesuche ruhe = SucheRuhe(FOffen, einstellung.bitzeit, FWeiter, horizont);
                FImTakt = ruhe.gefunden;
                FWeiter = ruhe.ab;
            }
            folge.weiter = FWeiter;
            // No more frames at once than are kept: a long record at a short
            // bit time is read on at the next update, and no update takes long.
            if (FImTakt)
                folge = LiesRahmen(FOffen, einstellung.bitzeit, FWeiter, horizont, kMaxRahmen);
        }
        for (const GelesenerRahmen& rahmen : folge.rahmen)
            NimmRahmen(rahmen, einstellung.bitzeit, true, einstellung, aenderung);
        // What is read for good is dropped; the level at the new start stays.
        const auto rest = std::upper_bound(FOffen.begin(), FOffen.end(), folge.weiter,
                                           [](Zeit z, const Flanke& f) { return z < f.zeit; });
        const bool pegel = rest != FOffen.begin() && std::prev(rest)->pegel;
        FOffen.erase(FOffen.begin(), rest);
        FOffen.insert(FOffen.begin(), Flanke{folge.weiter, pegel});
        FWeiter = folge.weiter;
        FSeit = horizont;
        FHorizont = std::max(FHorizont, horizont);
        if (FRahmenleser != nullptr) {
            FGeleseneRahmen.clear();
            FNeueKollisionen.clear();
            FRahmenleser->Lies(*this, FGeleseneRahmen, FNeueKollisionen);
            for (const auto& [rahmen, bitzeit] : FGeleseneRahmen)
                NimmRahmen(rahmen, bitzeit, true, einstellung, aenderung);
            for (const Kollisionsmeldung& k : FNeueKollisionen) {
                const auto wo =
                    std::upper_bound(FKollisionen.begin(), FKollisionen.end(), k.zeit,
                                     [](Zeit t, const Kollisionsmeldung& x) { return t < x.zeit; });
                FKollisionen.insert(wo, k);
            }
            FZaehler.kollisionen += static_cast<std::int64_t>(FNeueKollisionen.size());
        }
    } else {
        // Nothing records the line: the picture runs with the clock.
        FSeit = -1;
        FHorizont = std::max(FHorizont, jetzt);
    }

    FNeueLesungen.clear();
    FNaechsteLesung = FQuelle.HoleLesungen(FNaechsteLesung, FNeueLesungen);
    for (const Empfangslesung& lesung : FNeueLesungen) {
        FLesungen.push_back(lesung);
        // Without a record the receiver's own reading is all there is.
        if (!FMitAufzeichnung)
            NimmRahmen(Entschluessele(lesung.start, lesung.pegel), lesung.bitzeit, false,
                       einstellung, aenderung);
    }

    FNeueKollisionen.clear();
    FNaechsteKollision = FQuelle.HoleKollisionen(FNaechsteKollision, FNeueKollisionen);
    FKollisionen.insert(FKollisionen.end(), FNeueKollisionen.begin(), FNeueKollisionen.end());
    FZaehler.kollisionen += static_cast<std::int64_t>(FNeueKollisionen.size());

    Vergiss(aenderung);
    return aenderung;
}

void TLeitungsverlauf::LiesNeu()
{
    FHorizont = -1;
    FAnfang = 0;
    FMitAufzeichnung = false;
    FSeit = -1;
    FFlanken.clear();
    FAbdeckung.clear();
    FLuecken.clear();
    FOffen.clear();
    FWeiter = 0;
    FImTakt = false;
    FPlaetze.clear();
    FPlatzVorher.clear();
    FRahmen.clear();
    FLesungen.clear();
    FKollisionen.clear();
    FNaechsteLesung = 0;
    FNaechsteKollision = 0;
    FZaehler = {};
    FMitNetz = false;
    FNetz = {};
}

void TLeitungsverlauf::NimmVerlauf(Zeit seit, Zeit horizont, std::vector<Flanke>& neu,
                                   const std::vector<Platzflanke>& plaetze)
{
    const bool beginnt = FAbdeckung.empty() || FAbdeckung.back().bis != seit;
    for (const Platzflanke& f : plaetze) {
        // A slot's level at seit is news only where the record begins.
        if ((f.zeit < seit || (f.zeit == seit && !beginnt)) || f.zeit > horizont)
            continue;
        FPlaetze.push_back(f);
    }
    if (beginnt) {
        // The record begins here, at the level it gives for seit; a source
        // that gives none: the opposite of its first change, and off on a
        // line that did not change.
        bool vorher = !neu.empty() && !neu.front().pegel;
        if (!neu.empty() && neu.front().zeit == seit)
            vorher = neu.front().pegel;
        FAbdeckung.push_back({seit, horizont});
        FFlanken.push_back({seit, vorher});
        FOffen.assign(1, Flanke{seit, vorher});
        FWeiter = seit;
        FImTakt = false;
    }
    FAbdeckung.back().bis = horizont;
    for (const Flanke& f : neu) {
        if (f.zeit <= seit || f.zeit > horizont)
            continue; // not this fetch's to give
        FFlanken.push_back(f);
        FOffen.push_back(f);
    }
}

void TLeitungsverlauf::NimmRahmen(const GelesenerRahmen& rahmen, Zeit bitzeit, bool ausAufzeichnung,
                                  const Leitungsquelle::Einstellung& einstellung,
                                  Aenderung& aenderung)
{
    Rahmeneintrag eintrag;
    eintrag.rahmen = rahmen;
    eintrag.bitzeit = bitzeit;
    eintrag.ausAufzeichnung = ausAufzeichnung;
    eintrag.fuerDieseStation =
        rahmen.stimmt && FuerDieseStation(rahmen.ziel, einstellung.eigeneAdresse, einstellung.alle);
    if (ausAufzeichnung && FMitNetz && !FNetz.herkunft.empty()) {
        // The start bit and the 20 bits, or a preamble's pulse; looked back
        // a frame for a sender that came on before.
        const Zeit dauer = (rahmen.praeambel ? 1 : 21) * bitzeit;
        QStringList namen;
        for (const int platz : TreibendePlaetze(FPlaetze, rahmen.start - 24 * bitzeit, rahmen.start,
                                                rahmen.start + dauer)) {
            const auto it = FNetz.herkunft.find(platz);
            if (it != FNetz.herkunft.end() && !it->second.empty())
                namen.append(QString::fromStdString(it->second));
        }
        eintrag.herkunft = namen.join(QStringLiteral(", "));
    }
    if (FRahmen.empty() || FRahmen.back().rahmen.start <= rahmen.start) {
        FRahmen.push_back(eintrag);
    } else {
        // Read after a later one (another station's, by a Rahmenleser): in
        // its place, so the frames stay in time order.
        const auto wo =
            std::upper_bound(FRahmen.begin(), FRahmen.end(), rahmen.start,
                             [](Zeit t, const Rahmeneintrag& e) { return t < e.rahmen.start; });
        FRahmen.insert(wo, eintrag);
        aenderung.umsortiert = true;
    }
    ++aenderung.hinzu;
    if (rahmen.praeambel)
        return;
    ++FZaehler.rahmen;
    if (!rahmen.stimmt)
        ++FZaehler.beschaedigt;
    if (eintrag.fuerDieseStation)
        ++FZaehler.fuerDieseStation;
}

void TLeitungsverlauf::Vergiss(Aenderung& aenderung)
{
    FAnfang = std::max(FAnfang, FHorizont - FAufbewahrung);
    // One change at or before the start stays: it gives the level there.
    while (FFlanken.size() > 1 && (FFlanken[1].zeit <= FAnfang || FFlanken.size() > kMaxFlanken))
        FFlanken.pop_front();
    while (!FPlaetze.empty() &&
           (FPlaetze.front().zeit <= FAnfang || FPlaetze.size() > kMaxFlanken)) {
        FPlatzVorher[FPlaetze.front().platz] = FPlaetze.front().pegel;
        FPlaetze.pop_front();
    }
    while (!FAbdeckung.empty() && FAbdeckung.front().bis < FAnfang)
        FAbdeckung.pop_front();
    while (!FLuecken.empty() && FLuecken.front().bis <= FAnfang)
        FLuecken.pop_front();
    if (!FAbdeckung.empty())
        FAbdeckung.front().von = std::max(FAbdeckung.front().von, FAnfang);
    if (!FFlanken.empty() && !FAbdeckung.empty())
        FAbdeckung.front().von = std::max(FAbdeckung.front().von, FFlanken.front().zeit);

    while (!FRahmen.empty() &&
           (FRahmen.front().rahmen.start < FAnfang || FRahmen.size() > kMaxRahmen)) {
        FRahmen.pop_front();
        ++aenderung.entfernt;
    }
    while (!FLesungen.empty() &&
           (FLesungen.front().start < FAnfang || FLesungen.size() > kMaxLesungen))
        FLesungen.pop_front();
    while (!FKollisionen.empty() &&
           (FKollisionen.front().zeit < FAnfang || FKollisionen.size() > kMaxKollisionen))
        FKollisionen.pop_front();
}

std::unique_ptr<const TLeitungsverlauf> TLeitungsverlauf::Standbild() const
{
    std::unique_ptr<TLeitungsverlauf> kopie(new TLeitungsverlauf(*this));
    // What is still to be read and the scratch lists serve only updates.
    kopie->FOffen = {};
    kopie->FNeu = {};
    kopie->FGeleseneRahmen = {};
    kopie->FRahmenleser = nullptr;
    kopie->FNeueLuecken = {};
    kopie->FNeuePlaetze = {};
    kopie->FNeueLesungen = {};
    kopie->FNeueKollisionen = {};
    return kopie;
}

void TStandbild::Folge(bool angehalten)
{
    if (!angehalten)
        FKopie.reset();
    else if (FKopie == nullptr)
        FKopie = FVerlauf.Standbild();
}

std::size_t TLeitungsverlauf::ErsteFlankeNach(Zeit t) const
{
    const auto it = std::upper_bound(FFlanken.begin(), FFlanken.end(), t,
                                     [](Zeit z, const Flanke& f) { return z < f.zeit; });
    return static_cast<std::size_t>(it - FFlanken.begin());
}

bool TLeitungsverlauf::PegelBei(Zeit t) const
{
    const std::size_t i = ErsteFlankeNach(t);
    return i > 0 && FFlanken[i - 1].pegel;
}

QString TLeitungsverlauf::Uhrzeit(Zeit t, bool mikro) const
{
    constexpr Zeit kTag = 86'400'000'000'000;
    const Zeit imTag = ((t + FWanduhrVersatz) % kTag + kTag) % kTag;
    const Zeit us = imTag / 1000;
    const Zeit s = us / 1'000'000;
    QString text = QString::asprintf("%02d:%02d:%02d.%03d", static_cast<int>(s / 3600),
                                     static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
                                     static_cast<int>(us / 1000 % 1000));
    if (mikro)
        text += QString::asprintf("%03d", static_cast<int>(us % 1000));
    return text;
}

QString Spaltenkopf(Spalte spalte)
{
    switch (spalte) {
    case Spalte::Zeit:
        return QStringLiteral("Zeit");
    case Spalte::Ziel:
        return QStringLiteral("Ziel");
    case Spalte::Quelle:
        return QStringLiteral("Quelle");
    case Spalte::Daten:
        return QStringLiteral("Daten");
    case Spalte::Pruefcode:
        return QStringLiteral("Prüfcode");
    case Spalte::Zustand:
        return QStringLiteral("Zustand");
    case Spalte::FuerDieseStation:
        return QStringLiteral("für diese Station");
    case Spalte::Herkunft:
        return QStringLiteral("Herkunft");
    case Spalte::Anzahl:
        break;
    }
    return {};
}

std::vector<int> TreibendePlaetze(const std::deque<Platzflanke>& plaetze, Zeit ab, Zeit von,
                                  Zeit bis)
{
    std::map<int, bool> treibt; // slot -> on at some point so far
    auto it = std::lower_bound(plaetze.begin(), plaetze.end(), ab,
                               [](const Platzflanke& f, Zeit t) { return f.zeit < t; });
    for (; it != plaetze.end() && it->zeit < bis; ++it) {
        if (it->zeit <= von)
            treibt[it->platz] = it->pegel; // its level at von, so far
        else if (it->pegel)
            treibt[it->platz] = true;
    }
    std::vector<int> aus;
    for (const auto& [platz, an] : treibt) {
        if (an)
            aus.push_back(platz);
    }
    return aus;
}

QString NetzfehlerName(Netzfehler fehler)
{
    switch (fehler) {
    case Netzfehler::Keiner:
        break;
    case Netzfehler::Station:
        return QStringLiteral("Stationskennung 0");
    case Netzfehler::Groesse:
        return QStringLiteral("zu groß");
    case Netzfehler::Zeit:
        return QStringLiteral("unmögliche Zeiten");
    case Netzfehler::Rate:
        return QStringLiteral("unmögliche Baudrate");
    case Netzfehler::Folge:
        return QStringLiteral("doppelt oder veraltet");
    case Netzfehler::Flut:
        return QStringLiteral("Flut (mehr Pegelwechsel, als eine Leitung trägt)");
    case Netzfehler::Fremd:
        return QStringLiteral("Stationskennung eines anderen Senders");
    case Netzfehler::Voll:
        return QStringLiteral("Leitung voll");
    case Netzfehler::Spaet:
        return QStringLiteral("zu spät angekommen");
    case Netzfehler::Zweitquelle:
        return QStringLiteral("Störung aus einer zweiten Quelle");
    }
    return {};
}

std::uint64_t Verworfen(const Netzstand& netz)
{
    std::uint64_t summe = 0;
    for (int i = 1; i < kNetzfehlerArten; ++i)
        summe += netz.verworfen[static_cast<std::size_t>(i)];
    return summe;
}

QString Zeichenname(std::uint8_t code)
{
    static const char* const steuer[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    if (code < 32)
        return QLatin1String(steuer[code]);
    if (code == 32)
        return QStringLiteral("SP");
    if (code == 127)
        return QStringLiteral("DEL");
    const QString zeichen = platform::fromAnsi(std::string(1, static_cast<char>(code)));
    return zeichen.size() == 1 && zeichen[0].isPrint() ? zeichen : QStringLiteral("·");
}

QString Zelle(const TLeitungsverlauf& verlauf, const Rahmeneintrag& eintrag, Spalte spalte)
{
    const GelesenerRahmen& r = eintrag.rahmen;
    switch (spalte) {
    case Spalte::Zeit:
        return verlauf.Uhrzeit(r.start);
    case Spalte::Ziel:
        return QString::number(r.ziel);
    case Spalte::Quelle:
        return QString::number(r.quelle);
    case Spalte::Daten:
        return QStringLiteral("%1 (0x%2)")
            .arg(Zeichenname(r.daten),
                 QString::number(r.daten, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    case Spalte::Pruefcode:
        return QStringLiteral("%1").arg(r.pruefcode, 4, 2, QLatin1Char('0'));
    case Spalte::Zustand:
        if (r.praeambel)
            return QStringLiteral("Präambel");
        return r.stimmt ? QStringLiteral("richtig") : QStringLiteral("beschädigt (~)");
    case Spalte::FuerDieseStation:
        if (!r.stimmt)
            return QStringLiteral("–"); // a damaged frame's address is not to be trusted
        return eintrag.fuerDieseStation ? QStringLiteral("ja") : QStringLiteral("nein");
    case Spalte::Herkunft:
        return eintrag.herkunft;
    case Spalte::Anzahl:
        break;
    }
    return {};
}

} // namespace station
