#pragma once
// Practice without widgets: made-up serial numbers to check by hand, the
// steps of the working a student enters one by one, how each entry is judged
// and the score of a session.
//
// The steps follow the working the window shows: the character code of each
// letter, the digit sum of the number so formed, its remainder on division
// by 9, the check digit (the last digit that makes the number valid) and the
// verdict. A wrong entry gets a hint that names what to do in that step,
// never its answer.

#include "uPruefung.h"

#include <QString>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace scheinblick {

struct Aufgabe
{
    Serie serie = Serie::Erste;
    platform::AnsiString buchstabe; // the letter field: one letter
    platform::AnsiString nummer;    // the number field: as the window takes it
    platform::AnsiString seriennummer() const { return buchstabe + nummer; }
};

enum class Serienwahl
{
    Beide,
    Erste,
    Europa
};

// Made-up serial numbers with assigned first letters, none twice from one
// generator. Of every 20 in a row, as many are valid as the share in percent
// says (rounded), in an order the student cannot foresee.
class Aufgabengeber
{
public:
    Aufgabengeber(int prozentGueltig, Serienwahl serien, std::uint32_t startwert);

    Aufgabe naechste();
    int prozentGueltig() const { return FProzent; }
    Serienwahl serien() const { return FSerien; }
    // From the next task on; those given so far still do not come again.
    void einstellen(int prozentGueltig, Serienwahl serien);

private:
    bool naechsteGueltig();

    int FProzent;
    Serienwahl FSerien;
    std::mt19937 FZufall;
    std::vector<bool> FBeutel; // the verdicts still to come in this block of 20
    std::set<platform::AnsiString> FGestellt;
};

enum class Schrittart
{
    Code,        // the character code of one letter
    Quersumme,   // the digit sum of letters' codes and digits
    Rest,        // that sum's remainder on division by 9
    Pruefziffer, // the last digit that makes the number valid
    Urteil       // valid or not
};

struct Schritt
{
    Schrittart art = Schrittart::Code;
    QString frage;      // "Code von U"
    QString loesung;    // as the answer is shown: "85", "0 oder 9", "gültig"
    char buchstabe = 0; // Code: the letter
};

// The steps of a task in the order they are worked: one Code step for each
// letter, then Quersumme, Rest, Pruefziffer and Urteil.
std::vector<Schritt> schritteVon(const Aufgabe& aufgabe);

struct Bewertung
{
    enum Ergebnis
    {
        Richtig,
        Falsch,
        Unlesbar // no number where one is asked, or no verdict: not counted
    };
    Ergebnis ergebnis = Falsch;
    QString hinweis; // empty when right
};

// Judges one entry of the step of the task. Numbers may have blanks around
// them and leading zeros; a verdict is "gültig" or "ungültig" (also "gueltig",
// "ungueltig", or "g", "u"), in any case.
Bewertung bewerteSchritt(const Aufgabe& aufgabe, const Schritt& schritt, const QString& eingabe);

struct Punkte
{
    int aufgaben = 0;      // tasks worked to the end
    int schritte = 0;      // steps done, by entry or by answer shown
    int ersterVersuch = 0; // steps right at the first counted entry
    int loesungen = 0;     // answers shown
};

// "Aufgaben: 2 · beim ersten Versuch richtig: 8 von 10 Schritten · Lösungen gezeigt: 1"
QString punktezeile(const Punkte& punkte);

// A practice session: one task at a time, its steps in order.
class Uebung
{
public:
    explicit Uebung(Aufgabengeber geber);

    const Aufgabe& aufgabe() const { return FAufgabe; }
    const std::vector<Schritt>& schritte() const { return FSchritte; }
    // The step now to enter; schritte().size() once the task is done.
    std::size_t schritt() const { return FSchritt; }
    bool fertig() const { return FSchritt >= FSchritte.size(); }
    const Punkte& punkte() const { return FPunkte; }

    // Judges the entry for the current step; a right one moves on.
    Bewertung eingeben(const QString& eingabe);
    // The current step's answer, counted; moves on.
    QString loesungZeigen();
    // A new task; one left unfinished is not counted.
    void naechsteAufgabe();
    Aufgabengeber& geber() { return FGeber; }

private:
    void weiter();

    Aufgabengeber FGeber;
    Aufgabe FAufgabe;
    std::vector<Schritt> FSchritte;
    std::size_t FSchritt = 0;
    bool FDanebenGelegen = false; // a wrong entry in the current step
    Punkte FPunkte;
};

} // namespace scheinblick
