/*
 * Sets practice tasks for the digit-sum check and grades the learner's answers step by step.
 * Aufgabengeber decides valid or invalid from a shuffled bag, picks a series and an assigned first
 * letter, fills random digits, then chooses the last digit so the number passes or fails, never
 * handing out the same serial number twice. schritteVon turns a task into its steps with their
 * solutions, and bewerteSchritt grades one input against a step. Uebung holds the current task and
 * step, moving on only after a right answer or a shown solution, and keeps the points.
 */
#include "uUebung.h"

#include "platform/convert.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace scheinblick {

using platform::AnsiString;

namespace {

// With 35 per cent valid, lround(20 * 0.35) = 7 of every 20 tasks are valid, whatever order the
// shuffle gives.
constexpr int kBeutel = 20;

// Characters other than 0 to 9 add nothing to the sum.
int ziffernsumme(std::string_view ziffern)
{
    int summe = 0;
    for (const char c : ziffern)
        if (c >= '0' && c <= '9')
            summe += c - '0';
    return summe;
}

AnsiString codeVon(char c)
{
    return platform::IntToStr(static_cast<unsigned char>(c));
}

// The letters of a task, each replaced by its code, then its digits: the
// number whose digit sum is checked.
AnsiString codezeile(const Aufgabe& a)
{
    // Europa example: U and A become 85 and 65, followed by the nine digits after A.
    if (a.serie == Serie::Europa)
        return codeVon(a.buchstabe[0]) + codeVon(a.nummer[0]) + a.nummer.substr(1);
    return codeVon(a.buchstabe[0]) + a.nummer;
}

int quersummeVon(const Aufgabe& a)
{
    return ziffernsumme(codezeile(a));
}

// The last digits that make the number valid: one, or both 0 and 9.
std::vector<int> pruefziffernVon(const Aufgabe& a)
{
    // The number field ends in the task's last digit, so subtracting it leaves the sum of
    // everything before it. With 54, both 0 and 9 complete a multiple of 9; with 62, only 1 does.
    const int ohneLetzte = quersummeVon(a) - (a.nummer.back() - '0');
    std::vector<int> ziffern;
    for (int d = 0; d <= 9; ++d)
        if ((ohneLetzte + d) % 9 == 0)
            ziffern.push_back(d);
    return ziffern;
}

// A whole number of at most six digits, with blanks around it.
std::optional<int> zahlVon(const QString& eingabe)
{
    // Six digits at most keeps toInt far from overflow. Signs, commas and inner blanks make the
    // input unreadable rather than wrong.
    const QString t = eingabe.trimmed();
    if (t.isEmpty() || t.size() > 6)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return t.toInt();
}

std::optional<bool> urteilVon(const QString& eingabe)
{
    // Trimmed and lower-cased first, so "Gültig" and " U " are read too. Any other text yields
    // nothing, which the caller grades as unreadable.
    const QString t = eingabe.trimmed().toLower();
    for (const char* ja : {"gültig", "gueltig", "g"})
        if (t == QString::fromUtf8(ja))
            return true;
    for (const char* nein : {"ungültig", "ungueltig", "u"})
        if (t == QString::fromUtf8(nein))
            return false;
    return std::nullopt;
}

Bewertung falsch(const QString& hinweis)
{
    return {Bewertung::Falsch, hinweis};
}

Bewertung unlesbar(const QString& hinweis)
{
    return {Bewertung::Unlesbar, hinweis};
}

Bewertung bewerteCode(const Schritt& s, int zahl)
{
    const char b = s.buchstabe;
    if (zahl == static_cast<unsigned char>(b))
        return {Bewertung::Richtig, {}};
    // Catches the alphabet position mistaken for the code, for example 3 given for C instead of
    // 67.
    if (zahl == b - 'A' + 1)
        return falsch(QStringLiteral("Gesucht ist der Zeichencode von %1, nicht seine Stelle im "
                                     "Alphabet. Der Code von A ist 65.")
                          .arg(QLatin1Char(b)));
    return falsch(QStringLiteral("Der Code von %1 stimmt nicht. Die Großbuchstaben haben die "
                                 "Codes A = 65, B = 66, … Z = 90.")
                      .arg(QLatin1Char(b)));
}

Bewertung bewerteQuersumme(const Aufgabe& a, int zahl)
{
    if (zahl == quersummeVon(a))
        return {Bewertung::Richtig, {}};
    // Catches the sum of the number field's digits alone. A Europa second letter is skipped here,
    // just as the codes are left out.
    const std::size_t ersteZiffer = a.serie == Serie::Europa ? 1 : 0;
    if (zahl == ziffernsumme(std::string_view(a.nummer).substr(ersteZiffer)))
        return falsch(QStringLiteral("Die Quersumme stimmt nicht: Die Ziffern der Codes gehören "
                                     "mit dazu."));
    return falsch(QStringLiteral("Die Quersumme stimmt nicht. Zähle jede Ziffer der Zahl aus den "
                                 "Codes und den Ziffern einzeln zusammen."));
}

Bewertung bewerteRest(const Aufgabe& a, int zahl)
{
    if (zahl == quersummeVon(a) % 9)
        return {Bewertung::Richtig, {}};
    if (zahl > 8)
        return falsch(QStringLiteral("Ein Rest beim Teilen durch 9 liegt immer zwischen 0 und 8."));
    return falsch(QStringLiteral("Der Rest stimmt nicht. Teile die Quersumme durch 9: was über "
                                 "das größte Vielfache von 9 hinausgeht, ist der Rest."));
}

Bewertung bewertePruefziffer(const Aufgabe& a, int zahl)
{
    const std::vector<int> richtige = pruefziffernVon(a);
    // Both 0 and 9 are accepted where either completes a multiple of 9.
    if (std::find(richtige.begin(), richtige.end(), zahl) != richtige.end())
        return {Bewertung::Richtig, {}};
    if (zahl > 9)
        return falsch(QStringLiteral("Die Prüfziffer ist eine einzelne Ziffer, 0 bis 9."));
    return falsch(QStringLiteral("Die Prüfziffer stimmt nicht. Nimm die Quersumme ohne die letzte "
                                 "Ziffer und ergänze sie bis zur nächsten durch 9 teilbaren "
                                 "Zahl."));
}

} // namespace

Aufgabengeber::Aufgabengeber(int prozentGueltig, Serienwahl serien, std::uint32_t startwert)
    : FProzent(std::clamp(prozentGueltig, 0, 100)), FSerien(serien), FZufall(startwert)
{}

void Aufgabengeber::einstellen(int prozentGueltig, Serienwahl serien)
{
    FProzent = std::clamp(prozentGueltig, 0, 100);
    FSerien = serien;
    // Emptying the bag makes the new percentage apply to the very next task. Numbers already
    // handed out stay remembered.
    FBeutel.clear();
}

bool Aufgabengeber::naechsteGueltig()
{
    if (FBeutel.empty()) {
        const int gueltige = static_cast<int>(std::lround(kBeutel * FProzent / 100.0));
        for (int i = 0; i < kBeutel; ++i)
            FBeutel.push_back(i < gueltige);
        std::shuffle(FBeutel.begin(), FBeutel.end(), FZufall);
    }
    // Tasks are drawn from the back, and the bag is refilled only once all 20 are used.
    const bool gueltig = FBeutel.back();
    FBeutel.pop_back();
    return gueltig;
}

Aufgabe Aufgabengeber::naechste()
{
    const bool gueltig = naechsteGueltig();
    const auto wuerfel = [this](int von, int bis) {
        return std::uniform_int_distribution<int>(von, bis)(FZufall);
    };
    Aufgabe a;
    a.serie = FSerien == Serienwahl::Beide
                  ? (wuerfel(0, 1) == 0 ? Serie::Erste : Serie::Europa)
                  : (FSerien == Serienwahl::Erste ? Serie::Erste : Serie::Europa);
    AnsiString vergeben;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (istVergeben(c, a.serie))
            vergeben += c;

    // 10^10 numbers a letter: a repeat is rare, and then the next try differs.
    do {
        // Only letters that name a country or printing works for the series are drawn.
        a.buchstabe = AnsiString(1, vergeben[wuerfel(0, static_cast<int>(vergeben.size()) - 1)]);
        a.nummer.clear();
        // Any letter may stand second. Either way ten characters precede the last digit: ten
        // digits, or the letter and nine.
        if (a.serie == Serie::Europa)
            a.nummer += static_cast<char>('A' + wuerfel(0, 25));
        while (a.nummer.size() < 10)
            a.nummer += static_cast<char>('0' + wuerfel(0, 9));
        // A placeholder 0 lets quersummeVon return the sum without the last digit. Example: 62
        // gives {1} for a valid task, the other nine digits for an invalid one.
        a.nummer += '0';
        const int ohneLetzte = quersummeVon(a);
        std::vector<int> passend;
        for (int d = 0; d <= 9; ++d)
            if (((ohneLetzte + d) % 9 == 0) == gueltig)
                passend.push_back(d);
        a.nummer.back() =
            static_cast<char>('0' + passend[wuerfel(0, static_cast<int>(passend.size()) - 1)]);
    } while (!FGestellt.insert(a.seriennummer()).second);
    return a;
}

// One code step per letter (two for Europa), then digit sum, remainder, check digit and verdict.
// Each step carries the solution shown on request, with both check digits joined by "oder".
std::vector<Schritt> schritteVon(const Aufgabe& a)
{
    std::vector<Schritt> s;
    const auto code = [&](char b) {
        s.push_back({Schrittart::Code, QStringLiteral("Code von %1").arg(QLatin1Char(b)),
                     QString::fromStdString(codeVon(b)), b});
    };
    code(a.buchstabe[0]);
    if (a.serie == Serie::Europa)
        code(a.nummer[0]);
    const int summe = quersummeVon(a);
    s.push_back({Schrittart::Quersumme, QStringLiteral("Quersumme"), QString::number(summe)});
    s.push_back(
        {Schrittart::Rest, QStringLiteral("Rest beim Teilen durch 9"), QString::number(summe % 9)});
    QStringList ziffern;
    for (const int d : pruefziffernVon(a))
        ziffern.append(QString::number(d));
    s.push_back({Schrittart::Pruefziffer, QStringLiteral("Prüfziffer (letzte Ziffer)"),
                 ziffern.join(QStringLiteral(" oder "))});
    s.push_back({Schrittart::Urteil, QStringLiteral("gültig oder ungültig?"),
                 summe % 9 == 0 ? QStringLiteral("gültig") : QStringLiteral("ungültig")});
    return s;
}

// The verdict is read as a word and every other step as a number, and input of the wrong kind is
// graded unreadable.
Bewertung bewerteSchritt(const Aufgabe& a, const Schritt& s, const QString& eingabe)
{
    if (s.art == Schrittart::Urteil) {
        const std::optional<bool> urteil = urteilVon(eingabe);
        if (!urteil)
            return unlesbar(QStringLiteral("Bitte „gültig“ oder „ungültig“ eingeben."));
        if (*urteil == (quersummeVon(a) % 9 == 0))
            return {Bewertung::Richtig, {}};
        return falsch(QStringLiteral("Das Urteil stimmt nicht. Gültig ist die Nummer genau dann, "
                                     "wenn der Rest 0 ist."));
    }
    const std::optional<int> zahl = zahlVon(eingabe);
    if (!zahl)
        return unlesbar(QStringLiteral("Bitte eine Zahl eingeben."));
    switch (s.art) {
    case Schrittart::Code:
        return bewerteCode(s, *zahl);
    case Schrittart::Quersumme:
        return bewerteQuersumme(a, *zahl);
    case Schrittart::Rest:
        return bewerteRest(a, *zahl);
    case Schrittart::Pruefziffer:
        return bewertePruefziffer(a, *zahl);
    case Schrittart::Urteil:
        break;
    }
    return unlesbar({});
}

QString punktezeile(const Punkte& p)
{
    return QStringLiteral("Aufgaben: %1 · beim ersten Versuch richtig: %2 von %3 Schritten · "
                          "Lösungen gezeigt: %4")
        .arg(p.aufgaben)
        .arg(p.ersterVersuch)
        .arg(p.schritte)
        .arg(p.loesungen);
}

Uebung::Uebung(Aufgabengeber geber) : FGeber(std::move(geber))
{
    naechsteAufgabe();
}

Bewertung Uebung::eingeben(const QString& eingabe)
{
    if (fertig())
        return unlesbar(QStringLiteral("Diese Aufgabe ist fertig."));
    const Bewertung b = bewerteSchritt(FAufgabe, FSchritte[FSchritt], eingabe);
    // Only a wrong answer spoils the first-try point. Unreadable input leaves it, so a typo in
    // form costs nothing.
    if (b.ergebnis == Bewertung::Falsch)
        FDanebenGelegen = true;
    if (b.ergebnis == Bewertung::Richtig) {
        if (!FDanebenGelegen)
            ++FPunkte.ersterVersuch;
        weiter();
    }
    return b;
}

// A shown solution counts as a step taken but never as right at the first try.
QString Uebung::loesungZeigen()
{
    if (fertig())
        return {};
    const QString loesung = FSchritte[FSchritt].loesung;
    ++FPunkte.loesungen;
    weiter();
    return loesung;
}

// Points carry over, since only the task, its steps and the miss flag start afresh.
void Uebung::naechsteAufgabe()
{
    FAufgabe = FGeber.naechste();
    FSchritte = schritteVon(FAufgabe);
    FSchritt = 0;
    FDanebenGelegen = false;
}

void Uebung::weiter()
{
    ++FPunkte.schritte;
    ++FSchritt;
    FDanebenGelegen = false;
    // Counted when the step just taken finishes the task, so a finished task counts once.
    if (fertig())
        ++FPunkte.aufgaben;
}

} // namespace scheinblick
