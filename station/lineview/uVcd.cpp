#include "uVcd.h"

#include "platform/exceptions.h"
#include "platform/files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <map>

namespace station {
namespace {

constexpr Zeit kTag = 86'400'000'000'000;
constexpr Zeit kUs = 1000;
// Read without a bit time in the file nor a pulse on the line: the
// station's default rate, 250 bit/s.
constexpr Zeit kVorgabeBitzeit = 4 * kMs;

[[noreturn]] void fehler(int zeile, const QString& text)
{
    throw platform::Exception(QStringLiteral("Zeile %1: %2").arg(zeile).arg(text));
}

QString zitat(const QByteArray& token)
{
    // Long junk is cut so that the message stays readable.
    QString t = QString::fromUtf8(token.left(40));
    if (token.size() > 40)
        t += QStringLiteral("…");
    return QStringLiteral("„%1“").arg(t);
}

// Enters level p from t on into a list that starts with the level at von.
void setze(std::vector<Flanke>& f, Zeit von, Zeit t, bool p)
{
    if (f.empty())
        f.push_back({von, false});
    if (f.back().zeit == t) {
        f.back().pegel = p;
        if (f.size() >= 2 && f[f.size() - 2].pegel == p)
            f.pop_back();
    } else if (f.back().pegel != p) {
        f.push_back({t, p});
    }
}

// The level at t in a list that starts with the level at its beginning.
bool pegelIn(const std::vector<Flanke>& f, Zeit t)
{
    return PegelBei(f, t);
}

// ---------------------------------------------------------------------------
// Writing

struct Wert
{
    Zeit us;
    char wert; // '0', '1' or 'x'
};

// A wire's values in microseconds from the start, gaps as x, each instant
// once and no value twice in a row.
std::vector<Wert> werteVon(const std::vector<Flanke>& flanken, const Aufnahme& a)
{
    auto us = [&](Zeit t) { return (t - a.von + kUs / 2) / kUs; };
    auto inLuecke = [&](Zeit t) {
        return std::any_of(a.luecken.begin(), a.luecken.end(),
                           [t](const Abschnitt& l) { return l.von <= t && t < l.bis; });
    };
    std::vector<std::pair<Zeit, char>> roh;
    for (const Flanke& f : flanken)
        if (f.zeit >= a.von && f.zeit <= a.bis && !inLuecke(f.zeit))
            roh.push_back({f.zeit, f.pegel ? '1' : '0'});
    for (const Abschnitt& l : a.luecken) {
        roh.push_back({l.von, 'x'});
        if (l.bis < a.bis)
            roh.push_back({l.bis, pegelIn(flanken, l.bis) ? '1' : '0'});
    }
    std::stable_sort(roh.begin(), roh.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Wert> werte;
    for (const auto& [t, w] : roh) {
        const Zeit u = us(t);
        if (!werte.empty() && werte.back().us == u) {
            werte.back().wert = w;
            if (werte.size() >= 2 && werte[werte.size() - 2].wert == w)
                werte.pop_back();
        } else if (werte.empty() || werte.back().wert != w) {
            werte.push_back({u, w});
        }
    }
    return werte;
}

// Identifier codes: printable characters, leaving out the two that start
// commands and instants.
QByteArray kennung(int i)
{
    QByteArray k;
    for (;;) {
        char c = static_cast<char>('!' + i % 92);
        if (c >= '#')
            ++c;
        if (c >= '$')
            ++c;
        k += c;
        i /= 92;
        if (i == 0)
            return k;
        --i;
    }
}

QByteArray rahmenText(const GelesenerRahmen& r)
{
    QString zeichen = Zeichenname(r.daten);
    if (zeichen.contains(QLatin1Char('$')))
        zeichen.clear(); // a "$" in a comment looks like a command to some readers
    const QString zustand = r.praeambel ? QStringLiteral("Präambel")
                            : r.stimmt  ? QStringLiteral("richtig")
                                        : QStringLiteral("beschädigt (~)");
    return QStringLiteral("Rahmen an %1 von %2: %3(0x%4), Prüfcode %5, %6")
        .arg(r.ziel)
        .arg(r.quelle)
        .arg(zeichen.isEmpty() ? QString() : zeichen + QLatin1Char(' '))
        .arg(QString::number(r.daten, 16).toUpper().rightJustified(2, QLatin1Char('0')))
        .arg(r.pruefcode, 4, 2, QLatin1Char('0'))
        .arg(zustand)
        .toUtf8();
}

QByteArray kollisionText(const Kollisionsmeldung& k)
{
    return "$comment Kollision: gesendet " + QByteArray(k.gesendet ? "1" : "0") + ", gelesen " +
           QByteArray(k.gesendet ? "0" : "1") + ", Dauer " +
           QByteArray::number((k.dauer + kUs / 2) / kUs) + " us $end\n";
}

QString uhrzeit(Zeit imTag)
{
    const Zeit us = imTag / kUs;
    const Zeit s = us / 1'000'000;
    return QString::asprintf("%02d:%02d:%02d.%06d", static_cast<int>(s / 3600),
                             static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
                             static_cast<int>(us % 1'000'000));
}

// ---------------------------------------------------------------------------
// Reading

struct Leser
{
    const char* p;
    const char* ende;
    int zeile = 1;

    // The next token, or empty at the end; its line in tokenZeile.
    int tokenZeile = 1;
    QByteArray naechstes()
    {
        while (p < ende &&
               (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')) {
            if (*p == '\n')
                ++zeile;
            ++p;
        }
        tokenZeile = zeile;
        const char* anfang = p;
        while (p < ende &&
               !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
            ++p;
        return QByteArray(anfang, static_cast<qsizetype>(p - anfang));
    }

    // The tokens up to $end of the command that began at line beginn.
    QList<QByteArray> bisEnde(const QByteArray& befehl, int beginn)
    {
        QList<QByteArray> teile;
        for (;;) {
            const QByteArray t = naechstes();
            if (t.isEmpty())
                fehler(zeile, QStringLiteral("Die Datei endet in %1 aus Zeile %2, vor dessen $end; "
                                             "sie ist abgeschnitten.")
                                  .arg(zitat(befehl))
                                  .arg(beginn));
            if (t == "$end")
                return teile;
            teile.push_back(t);
        }
    }
};

bool istZahl(const QByteArray& t)
{
    return !t.isEmpty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A timescale: 1, 10 or 100 of s, ms, us, ns, ps or fs, as a fraction of ns.
bool zeitskala(const QByteArray& text, Zeit& mal, Zeit& teil)
{
    static const QRegularExpression muster(QStringLiteral("^(1|10|100)(s|ms|us|ns|ps|fs)$"));
    const QRegularExpressionMatch m = muster.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return false;
    const Zeit zahl = m.captured(1).toLongLong();
    const QString einheit = m.captured(2);
    mal = zahl;
    teil = 1;
    if (einheit == QLatin1String("s"))
        mal *= 1'000'000'000;
    else if (einheit == QLatin1String("ms"))
        mal *= 1'000'000;
    else if (einheit == QLatin1String("us"))
        mal *= 1000;
    else if (einheit == QLatin1String("ps"))
        teil = 1000;
    else if (einheit == QLatin1String("fs"))
        teil = 1'000'000;
    return true;
}

struct Signal
{
    int breite = 0;
    QByteArray name;
    int liste = -1; // -1: not followed; 0: the line; 1 on: a slot
};

} // namespace

// ---------------------------------------------------------------------------

Zeit KuerzesterPuls(const std::vector<Flanke>& leitung)
{
    Zeit kuerzester = 0;
    for (std::size_t i = 2; i < leitung.size(); ++i) {
        const Zeit dauer = leitung[i].zeit - leitung[i - 1].zeit;
        if (dauer > 0 && (kuerzester == 0 || dauer < kuerzester))
            kuerzester = dauer;
    }
    return kuerzester;
}

Aufnahme NimmAuf(const TLeitungsverlauf& verlauf, Zeit von, Zeit bis)
{
    Aufnahme a;
    a.von = std::max(von, verlauf.Anfang());
    if (!verlauf.Abdeckung().empty())
        a.von = std::max(a.von, verlauf.Abdeckung().front().von);
    a.bis = std::max(a.von, std::min(bis, verlauf.Horizont()));
    a.bitzeit = verlauf.Einstellung().bitzeit;
    a.bitzeitAusDatei = true;
    a.eigeneAdresse = verlauf.Einstellung().eigeneAdresse;
    a.wanduhr = ((a.von + verlauf.WanduhrVersatz()) % kTag + kTag) % kTag;

    a.leitung.push_back({a.von, verlauf.PegelBei(a.von)});
    const auto& flanken = verlauf.Flanken();
    for (std::size_t i = verlauf.ErsteFlankeNach(a.von); i < flanken.size(); ++i) {
        if (flanken[i].zeit > a.bis)
            break;
        setze(a.leitung, a.von, flanken[i].zeit, flanken[i].pegel);
    }

    // Where the history holds no level: before, between and after its stretches.
    Zeit bekannt = a.von;
    for (const Abschnitt& s : verlauf.Abdeckung()) {
        if (s.bis < a.von || s.von > a.bis)
            continue;
        if (s.von > bekannt)
            a.luecken.push_back({bekannt, s.von});
        bekannt = std::max(bekannt, s.bis);
    }
    if (verlauf.HatAufzeichnung() && bekannt < a.bis)
        a.luecken.push_back({bekannt, a.bis});

    std::map<int, std::vector<Flanke>> plaetze;
    for (const auto& [platz, pegel] : verlauf.PlatzpegelVorher())
        setze(plaetze[platz], a.von, a.von, pegel);
    for (const Platzflanke& f : verlauf.Plaetze()) {
        if (f.zeit > a.bis)
            break;
        setze(plaetze[f.platz], a.von, std::max(f.zeit, a.von), f.pegel);
    }
    for (auto& [nummer, liste] : plaetze)
        a.plaetze.push_back({nummer, std::move(liste), {}});

    for (const Kollisionsmeldung& k : verlauf.Kollisionen())
        if (k.zeit >= a.von && k.zeit <= a.bis)
            a.kollisionen.push_back(k);

    for (const Rahmeneintrag& e : verlauf.Rahmen()) {
        const GelesenerRahmen& r = e.rahmen;
        if (r.start < a.von || r.start > a.bis)
            continue;
        a.rahmen.push_back(r);
        if (!r.stimmt || r.praeambel)
            continue;
        // A correct frame has one sender: the only slot on at its start bit.
        Aufnahme::Platz* sender = nullptr;
        int an = 0;
        for (Aufnahme::Platz& p : a.plaetze)
            if (pegelIn(p.flanken, r.start + e.bitzeit / 2)) {
                sender = &p;
                ++an;
            }
        if (an == 1 && std::find(sender->adressen.begin(), sender->adressen.end(), r.quelle) ==
                           sender->adressen.end())
            sender->adressen.push_back(r.quelle);
    }
    return a;
}

QByteArray SchreibeVcd(const Aufnahme& a, const QDateTime& datum)
{
    QByteArray aus;
    aus +=
        "$date\n  " + datum.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + "\n$end\n";
    aus += "$version\n  Bitlauf\n$end\n";
    aus += "$comment\n  Bitlauf-Aufzeichnung der Leitung\n";
    if (a.bitzeit > 0)
        aus += QStringLiteral("  Bitzeit: %1 ns (%2 bit/s)\n")
                   .arg(a.bitzeit)
                   .arg(qRound64(1e9 / static_cast<double>(a.bitzeit)))
                   .toUtf8();
    if (a.eigeneAdresse >= 0)
        aus += QStringLiteral("  Eigene Adresse: %1\n").arg(a.eigeneAdresse).toUtf8();
    if (a.wanduhr >= 0)
        aus += "  Beginn: " + uhrzeit(a.wanduhr).toUtf8() + "\n";
    aus += "  Leitung: alle Plätze verodert (wired-OR)\n";
    for (const Aufnahme::Platz& p : a.plaetze) {
        QStringList adressen;
        for (int adresse : p.adressen)
            adressen << QString::number(adresse);
        aus += QStringLiteral("  Platz %1: %2\n")
                   .arg(p.nummer)
                   .arg(adressen.isEmpty()
                            ? QStringLiteral("keine Adresse erkannt")
                            : QStringLiteral("Adresse %1").arg(adressen.join(QStringLiteral(", "))))
                   .toUtf8();
    }
    aus += "$end\n$timescale 1 us $end\n$scope module Bitlauf $end\n";

    std::vector<std::vector<Wert>> draehte;
    std::vector<QByteArray> kennungen;
    aus += "$var wire 1 " + kennung(0) + " Leitung $end\n";
    draehte.push_back(werteVon(a.leitung, a));
    kennungen.push_back(kennung(0));
    for (const Aufnahme::Platz& p : a.plaetze) {
        kennungen.push_back(kennung(static_cast<int>(kennungen.size())));
        aus += "$var wire 1 " + kennungen.back() + " Platz_" + QByteArray::number(p.nummer) +
               " $end\n";
        draehte.push_back(werteVon(p.flanken, a));
    }
    aus += "$upscope $end\n$enddefinitions $end\n";

    // The instants of all wires and frames, merged.
    struct Eintrag
    {
        Zeit us;
        int art; // 0: a value, 1: a frame
        std::size_t i;
        std::size_t j;
    };
    std::vector<Eintrag> folge;
    for (std::size_t i = 0; i < draehte.size(); ++i)
        for (std::size_t j = 0; j < draehte[i].size(); ++j)
            folge.push_back({draehte[i][j].us, 0, i, j});
    for (std::size_t j = 0; j < a.rahmen.size(); ++j)
        folge.push_back({(a.rahmen[j].start - a.von + kUs / 2) / kUs, 1, 0, j});
    for (std::size_t j = 0; j < a.kollisionen.size(); ++j)
        folge.push_back({(a.kollisionen[j].zeit - a.von + kUs / 2) / kUs, 2, 0, j});
    std::stable_sort(folge.begin(), folge.end(),
                     [](const Eintrag& x, const Eintrag& y) { return x.us < y.us; });

    aus += "#0\n$dumpvars\n";
    std::size_t k = 0;
    for (; k < folge.size() && folge[k].us == 0 && folge[k].art == 0; ++k)
        aus += draehte[folge[k].i][folge[k].j].wert + kennungen[folge[k].i] + "\n";
    aus += "$end\n";
    Zeit zuletzt = 0;
    for (; k < folge.size(); ++k) {
        const Eintrag& e = folge[k];
        if (e.us != zuletzt) {
            aus += "#" + QByteArray::number(e.us) + "\n";
            zuletzt = e.us;
        }
        if (e.art == 0)
            aus += draehte[e.i][e.j].wert + kennungen[e.i] + "\n";
        else if (e.art == 1)
            aus += "$comment " + rahmenText(a.rahmen[e.j]) + " $end\n";
        else
            aus += kollisionText(a.kollisionen[e.j]);
    }
    const Zeit ende = (a.bis - a.von + kUs / 2) / kUs;
    if (ende > zuletzt)
        aus += "#" + QByteArray::number(ende) + "\n";
    return aus;
}

Aufnahme LiesVcd(const QByteArray& text)
{
    // Text only: control characters other than white space mark a binary file.
    {
        int zeile = 1;
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b == '\n')
                ++zeile;
            else if ((b < 0x20 && b != '\t' && b != '\r' && b != '\f' && b != '\v') || b == 0x7F)
                fehler(zeile, QStringLiteral("Die Datei enthält Binärdaten (Byte 0x%1); sie ist "
                                             "keine VCD-Datei.")
                                  .arg(b, 2, 16, QLatin1Char('0')));
        }
    }
    Leser leser{text.constData(), text.constData() + text.size()};

    QByteArray t = leser.naechstes();
    if (t.isEmpty())
        fehler(1, QStringLiteral("Die Datei ist leer; sie ist keine VCD-Datei."));
    if (!t.startsWith('$') && !t.startsWith('#'))
        fehler(leser.tokenZeile,
               QStringLiteral("Die Datei ist keine VCD-Datei (Value Change Dump): sie beginnt mit "
                              "%1 statt mit einem Befehl wie $date, $timescale oder $var.")
                   .arg(zitat(t)));
    if (!text.endsWith('\n')) {
        const int letzte = static_cast<int>(text.count('\n')) + 1;
        fehler(letzte, QStringLiteral("Die Datei bricht mitten in der Zeile ab; sie ist "
                                      "abgeschnitten."));
    }

    Aufnahme a;
    Zeit mal = 1, teil = 1; // ns per time unit, as a fraction
    QHash<QByteArray, int> kennungen;
    std::vector<Signal> signale;
    QString kommentar;

    // The header, up to $enddefinitions.
    for (;; t = leser.naechstes()) {
        if (t.isEmpty())
            fehler(leser.zeile, QStringLiteral("Die Datei endet vor $enddefinitions; ihr fehlen "
                                               "die Kopfdaten mit den Signaldefinitionen."));
        const int zeile = leser.tokenZeile;
        if (!t.startsWith('$'))
            fehler(zeile, QStringLiteral("%1 steht vor $enddefinitions; der Datei fehlen die "
                                         "Kopfdaten mit den Signaldefinitionen.")
                              .arg(zitat(t)));
        if (t == "$enddefinitions") {
            leser.bisEnde(t, zeile);
            break;
        }
        const QList<QByteArray> teile = leser.bisEnde(t, zeile);
        if (t == "$comment") {
            kommentar += QString::fromUtf8(teile.join(' ')) + QLatin1Char(' ');
        } else if (t == "$timescale") {
            if (!zeitskala(teile.join(), mal, teil))
                fehler(zeile,
                       QStringLiteral("Unbekannte Zeiteinheit %1.").arg(zitat(teile.join(' '))));
        } else if (t == "$var") {
            if (teile.size() < 4 || !istZahl(teile[1]) || teile[1].size() > 6)
                fehler(zeile, QStringLiteral("Unvollständige Signaldefinition $var."));
            Signal s;
            s.breite = teile[1].toInt();
            s.name = teile[3];
            // Several names may share one identifier; the first one counts.
            if (!kennungen.contains(teile[2])) {
                kennungen.insert(teile[2], static_cast<int>(signale.size()));
                signale.push_back(s);
            }
        }
        // $date, $version, $scope, $upscope and other tools' additions say
        // nothing about the line.
    }

    // The line: the signal "Leitung" of a file of ours, else the first one
    // of one bit; the slots by their names.
    const int zeileEnde = leser.tokenZeile;
    auto leitung = std::find_if(signale.begin(), signale.end(), [](const Signal& s) {
        return s.breite == 1 && s.name == "Leitung";
    });
    if (leitung == signale.end())
        leitung = std::find_if(signale.begin(), signale.end(),
                               [](const Signal& s) { return s.breite == 1; });
    if (leitung == signale.end())
        fehler(zeileEnde, QStringLiteral("Die Datei definiert kein Signal von einem Bit, das die "
                                         "Leitung sein könnte."));
    leitung->liste = 0;
    std::vector<int> platzNummer;
    static const QRegularExpression platzMuster(QStringLiteral("^Platz_(\\d{1,2})$"));
    for (Signal& s : signale) {
        const QRegularExpressionMatch m = platzMuster.match(QString::fromLatin1(s.name));
        if (s.liste < 0 && s.breite == 1 && m.hasMatch()) {
            s.liste = static_cast<int>(platzNummer.size()) + 1;
            platzNummer.push_back(m.captured(1).toInt());
        }
    }
    std::vector<std::vector<Flanke>> listen(platzNummer.size() + 1);

    // The changes.
    Zeit jetzt = -1;
    Zeit roh = 0;       // the last instant as written
    Zeit lueckeAb = -1; // the line is unknown since then
    auto instant = [&]() {
        if (jetzt < 0) {
            jetzt = 0;
            a.von = 0;
        }
        return jetzt;
    };
    for (t = leser.naechstes(); !t.isEmpty(); t = leser.naechstes()) {
        const int zeile = leser.tokenZeile;
        const char c = t[0];
        if (c == '#') {
            const QByteArray zahl = t.mid(1);
            if (!istZahl(zahl) || zahl.size() > 18)
                fehler(zeile, QStringLiteral("Ungültige Zeitangabe %1.").arg(zitat(t)));
            const Zeit wert = zahl.toLongLong();
            if (jetzt >= 0 && wert < roh)
                fehler(zeile,
                       QStringLiteral("Die Zeit geht zurück: #%1 nach #%2.").arg(wert).arg(roh));
            if (wert > std::numeric_limits<Zeit>::max() / mal)
                fehler(zeile, QStringLiteral("Die Zeitangabe %1 ist zu groß.").arg(zitat(t)));
            roh = wert;
            const Zeit ns = wert * mal / teil;
            if (jetzt < 0)
                a.von = ns;
            jetzt = ns;
            continue;
        }
        if (c == '$') {
            if (t == "$dumpvars" || t == "$dumpall" || t == "$dumpon" || t == "$dumpoff" ||
                t == "$end")
                continue; // the values inside are read as any others
            if (t == "$comment") {
                static const QRegularExpression kollision(QStringLiteral(
                    "^Kollision: gesendet ([01]), gelesen [01], Dauer (\\d{1,12}) us$"));
                const QRegularExpressionMatch m =
                    kollision.match(QString::fromUtf8(leser.bisEnde(t, zeile).join(' ')));
                if (m.hasMatch())
                    a.kollisionen.push_back({instant(), m.captured(2).toLongLong() * kUs,
                                             m.captured(1) == QLatin1String("1")});
                continue;
            }
            fehler(zeile, QStringLiteral("Unbekannter Befehl %1.").arg(zitat(t)));
        }
        QByteArray wert;
        QByteArray id;
        if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
            wert = t.left(1);
            id = t.mid(1);
        } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 's' || c == 'S') {
            wert = t.mid(1);
            id = leser.naechstes();
        } else {
            fehler(zeile, QStringLiteral("Unverständlicher Wert %1.").arg(zitat(t)));
        }
        if (id.isEmpty())
            fehler(zeile, QStringLiteral("Dem Wert %1 fehlt das Signal.").arg(zitat(t)));
        const auto gefunden = kennungen.constFind(id);
        if (gefunden == kennungen.constEnd())
            fehler(zeile,
                   QStringLiteral("Wert für das nicht definierte Signal %1.").arg(zitat(id)));
        const Signal& s = signale[static_cast<std::size_t>(*gefunden)];
        if (s.liste < 0)
            continue;
        if (c == 'r' || c == 'R' || c == 's' || c == 'S' || wert.isEmpty())
            fehler(zeile, QStringLiteral("Unverständlicher Wert %1 für ein Signal von einem Bit.")
                              .arg(zitat(t)));
        const char bit = wert.back();
        if (bit != '0' && bit != '1' && bit != 'x' && bit != 'X' && bit != 'z' && bit != 'Z')
            fehler(zeile, QStringLiteral("Unverständlicher Wert %1.").arg(zitat(t)));
        const Zeit zeit = instant();
        const bool bekannt = bit == '0' || bit == '1';
        std::vector<Flanke>& liste = listen[static_cast<std::size_t>(s.liste)];
        setze(liste, a.von, zeit, bit == '1');
        if (s.liste == 0) {
            if (!bekannt && lueckeAb < 0)
                lueckeAb = zeit;
            else if (bekannt && lueckeAb >= 0) {
                if (zeit > lueckeAb)
                    a.luecken.push_back({lueckeAb, zeit});
                lueckeAb = -1;
            }
        }
    }
    a.von = std::max<Zeit>(a.von, 0);
    a.bis = std::max(jetzt, a.von);
    if (lueckeAb >= 0 && a.bis > lueckeAb)
        a.luecken.push_back({lueckeAb, a.bis});
    for (auto& liste : listen)
        if (liste.empty())
            liste.push_back({a.von, false});
    a.leitung = std::move(listen[0]);
    for (std::size_t i = 0; i < platzNummer.size(); ++i)
        a.plaetze.push_back({platzNummer[i], std::move(listen[i + 1]), {}});

    static const QRegularExpression bitzeitMuster(QStringLiteral("Bitzeit: (\\d{1,12}) ns"));
    static const QRegularExpression adresseMuster(QStringLiteral("Eigene Adresse: (\\d{1,3})\\b"));
    static const QRegularExpression beginnMuster(
        QStringLiteral("Beginn: (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{6})"));
    if (const auto m = bitzeitMuster.match(kommentar); m.hasMatch()) {
        const Zeit bitzeit = m.captured(1).toLongLong();
        if (bitzeit >= kUs && bitzeit <= 10 * TLeitungsverlauf::kSekunde) {
            a.bitzeit = bitzeit;
            a.bitzeitAusDatei = true;
        }
    }
    if (const auto m = adresseMuster.match(kommentar); m.hasMatch() && m.captured(1).toInt() < 256)
        a.eigeneAdresse = m.captured(1).toInt();
    if (const auto m = beginnMuster.match(kommentar); m.hasMatch()) {
        const Zeit s = m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 +
                       m.captured(3).toLongLong();
        a.wanduhr = (s * 1'000'000 + m.captured(4).toLongLong()) * kUs % kTag;
    }
    if (!a.bitzeitAusDatei) {
        a.bitzeit = KuerzesterPuls(a.leitung);
        if (a.bitzeit <= 0)
            a.bitzeit = kVorgabeBitzeit;
    }
    return a;
}

Aufnahme LiesVcdDatei(const QString& pfad)
{
    QFile datei;
    const QString name = QStringLiteral("„%1“").arg(QFileInfo(pfad).fileName());
    switch (platform::openRegularFile(datei, pfad)) {
    case platform::OpenResult::Opened:
        break;
    case platform::OpenResult::Missing:
        throw platform::Exception(QStringLiteral("%1 gibt es nicht.").arg(name));
    case platform::OpenResult::Directory:
    case platform::OpenResult::NotRegular:
        throw platform::Exception(
            QStringLiteral("%1 ist keine gewöhnliche Datei und keine Aufzeichnung.").arg(name));
    case platform::OpenResult::Failed:
        throw platform::Exception(
            QStringLiteral("%1 lässt sich nicht öffnen: %2").arg(name, datei.errorString()));
    }
    auto zuGross = [&](qint64 groesse) {
        return platform::Exception(
            QStringLiteral("%1 ist %2 Byte groß, mehr als %3 MB; sie wird nicht geöffnet.")
                .arg(name)
                .arg(groesse)
                .arg(kVcdHoechstens / (1024 * 1024)));
    };
    if (datei.size() > kVcdHoechstens)
        throw zuGross(datei.size());
    // One byte more than the limit: a file that grew since its size was asked.
    const QByteArray text = datei.read(kVcdHoechstens + 1);
    if (text.size() > kVcdHoechstens)
        throw zuGross(text.size());
    try {
        return LiesVcd(text);
    } catch (const platform::Exception& e) {
        throw platform::Exception(QStringLiteral("%1, %2").arg(name, e.Message()));
    }
}

// ---------------------------------------------------------------------------

Aufnahmequelle::Aufnahmequelle(Aufnahme aufnahme) : FAufnahme(std::move(aufnahme))
{
    for (const Aufnahme::Platz& p : FAufnahme.plaetze)
        for (const Flanke& f : p.flanken)
            FPlaetze.push_back({f.zeit, p.nummer, f.pegel});
    std::stable_sort(FPlaetze.begin(), FPlaetze.end(),
                     [](const Platzflanke& x, const Platzflanke& y) { return x.zeit < y.zeit; });
    FEinstellung.bitzeit = FAufnahme.bitzeit;
    // A recording without its station's address counts every correct frame
    // as one for this station.
    FEinstellung.eigeneAdresse =
        static_cast<std::uint8_t>(FAufnahme.eigeneAdresse >= 0 ? FAufnahme.eigeneAdresse : 0);
    FEinstellung.alle = FAufnahme.eigeneAdresse < 0;
}

Zeit Aufnahmequelle::HoleVerlauf(Zeit seit, std::vector<Flanke>& aus)
{
    const auto& l = FAufnahme.leitung;
    auto nach = std::upper_bound(l.begin(), l.end(), seit,
                                 [](Zeit z, const Flanke& f) { return z < f.zeit; });
    // As a bus gives it: the level at seit first, then the later changes.
    aus.push_back({seit, nach != l.begin() && std::prev(nach)->pegel});
    aus.insert(aus.end(), nach, l.end());
    return FAufnahme.bis;
}

Zeit Aufnahmequelle::HoleVerlaufMitPlaetzen(Zeit seit, std::vector<Flanke>& aus,
                                            std::vector<Platzflanke>& plaetze)
{
    const auto ab = std::lower_bound(FPlaetze.begin(), FPlaetze.end(), seit,
                                     [](const Platzflanke& f, Zeit z) { return f.zeit < z; });
    plaetze.insert(plaetze.end(), ab, FPlaetze.end());
    return HoleVerlauf(seit, aus);
}

std::uint64_t Aufnahmequelle::HoleLesungen(std::uint64_t ab, std::vector<Empfangslesung>&)
{
    return ab;
}

std::uint64_t Aufnahmequelle::HoleKollisionen(std::uint64_t ab, std::vector<Kollisionsmeldung>& aus)
{
    const auto& k = FAufnahme.kollisionen;
    if (ab < k.size())
        aus.insert(aus.end(), k.begin() + static_cast<std::ptrdiff_t>(ab), k.end());
    return k.size();
}

Zeit Aufnahmequelle::WanduhrVersatz()
{
    return (FAufnahme.wanduhr >= 0 ? FAufnahme.wanduhr : 0) - FAufnahme.von;
}

std::unique_ptr<TLeitungsverlauf> Aufnahmequelle::NeuerVerlauf()
{
    const Zeit dauer = FAufnahme.bis - FAufnahme.von;
    auto verlauf = std::make_unique<TLeitungsverlauf>(
        *this, std::max(TLeitungsverlauf::kAufbewahrung, dauer + TLeitungsverlauf::kSekunde),
        dauer);
    verlauf->Aktualisiere();
    return verlauf;
}

QString VcdAusAblage(const QMimeData* daten)
{
    if (daten == nullptr || !daten->hasUrls())
        return {};
    for (const QUrl& url : daten->urls()) {
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QLatin1String(".vcd"), Qt::CaseInsensitive))
            return url.toLocalFile();
    }
    return {};
}

} // namespace station
