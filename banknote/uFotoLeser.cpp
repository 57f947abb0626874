#include "uFotoLeser.h"

#include <QStringList>

#include <algorithm>
#include <tuple>

namespace scheinblick {

namespace {

constexpr int kLaenge = 12;

// Recognition's rating of a line (0 to 100) below which each place it named
// other characters for is in doubt.
constexpr float kWenigSicher = 40;

// Look-alikes, as recognition mixes them up on printed serial numbers.
char alsZiffer(char c)
{
    switch (c) {
    case 'O':
    case 'Q':
    case 'D':
    case 'U':
        return '0';
    case 'I':
    case 'L':
    case 'T':
    case 'J':
        return '1';
    case 'Z':
        return '2';
    case 'A':
        return '4';
    case 'S':
        return '5';
    case 'G':
        return '6';
    case 'B':
        return '8';
    default:
        return 0;
    }
}

char alsBuchstabe(char c)
{
    switch (c) {
    case '0':
        return 'O';
    case '1':
        return 'I';
    case '2':
        return 'Z';
    case '4':
        return 'A';
    case '5':
        return 'S';
    case '6':
        return 'G';
    case '8':
        return 'B';
    default:
        return 0;
    }
}

bool istZiffer(char c)
{
    return c >= '0' && c <= '9';
}

bool istBuchstabe(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The twelve characters read in the series' format, with the number of
// look-alikes taken; nothing when a character fits neither way. The second
// character fits both formats as letter or digit, so its look-alike is free.
std::optional<std::pair<platform::AnsiString, int>> inFormat(std::string_view zeichen, Serie serie)
{
    const int buchstaben = serie == Serie::Europa ? 2 : 1;
    platform::AnsiString s;
    int aenderungen = 0;
    for (int i = 0; i < kLaenge; ++i) {
        const char c = zeichen[static_cast<std::size_t>(i)];
        const bool buchstabeHier = i < buchstaben;
        if (buchstabeHier ? istBuchstabe(c) : istZiffer(c)) {
            s += c;
            continue;
        }
        const char ersatz = buchstabeHier ? alsBuchstabe(c) : alsZiffer(c);
        if (!ersatz)
            return std::nullopt;
        s += ersatz;
        if (i != 1)
            ++aenderungen;
    }
    return std::make_pair(s, aenderungen);
}

bool bestanden(std::string_view nummer, Serie serie)
{
    const Pruefung p = pruefeSeriennummer(nummer.substr(0, 1), nummer.substr(1));
    return p.fehler == Fehler::Keiner && p.gueltig && p.serie == serie;
}

// A number that could be on a note: its first letter is given out in its
// series, and it passes the check.
bool moeglich(std::string_view nummer)
{
    const Serie serie = istBuchstabe(nummer[1]) ? Serie::Europa : Serie::Erste;
    return istVergeben(nummer[0], serie) && bestanden(nummer, serie);
}

struct Kandidat
{
    Lesung lesung;
    float sicherheit = 0;
    bool vergeben = false;
    bool wieGesehen = false; // the second character as recognition saw it
    platform::AnsiString roh;
    std::vector<QByteArray> andere;            // empty, or one for each character
    std::pair<std::size_t, std::size_t> woher; // the line and the place in it
};

auto rang(const Kandidat& k)
{
    return std::make_tuple(-k.lesung.aenderungen, k.vergeben, k.lesung.gueltig, k.wieGesehen,
                           k.sicherheit);
}

void zweifle(Lesung& l, int stelle, char oder)
{
    const Zweifel z{stelle, l.seriennummer.at(stelle).toLatin1(), oder};
    if (std::find(l.zweifel.begin(), l.zweifel.end(), z) == l.zweifel.end())
        l.zweifel.push_back(z);
}

// Where the best reading may as well be another: see the header.
void findeZweifel(Kandidat& beste, const std::vector<Kandidat>& alle)
{
    Lesung& l = beste.lesung;
    const platform::AnsiString nummer = l.seriennummer.toLatin1().toStdString();
    // No note bears a first letter not given out in its series: recognition
    // misread it, whatever the check says.
    if (l.gueltig && !beste.vergeben)
        zweifle(l, 0, 0);
    // The second character's look-alike, the other series.
    const char c1 = nummer[1];
    const char anders1 = istBuchstabe(c1) ? alsZiffer(c1) : alsBuchstabe(c1);
    if (anders1) {
        platform::AnsiString andereNummer = nummer;
        andereNummer[1] = anders1;
        const bool gesehen =
            beste.andere.empty() || beste.roh[1] == anders1 || beste.andere[1].contains(anders1);
        if ((moeglich(andereNummer) && gesehen) || (l.gueltig && !beste.wieGesehen))
            zweifle(l, 1, anders1);
    }
    // Other characters recognition thought possible, in the place's format.
    std::vector<std::pair<int, char>> moeglichkeiten;
    for (std::size_t i = 0; i < beste.andere.size(); ++i) {
        for (const char o : beste.andere[i]) {
            char passend = o;
            if (i == 0 && !istBuchstabe(o))
                passend = alsBuchstabe(o);
            else if (i >= 2 && !istZiffer(o))
                passend = alsZiffer(o);
            if (passend && passend != nummer[i])
                moeglichkeiten.emplace_back(int(i), passend);
        }
    }
    // One of them where the number then passes as well (or passes only
    // then); two at once where the number passes with both: two misread
    // characters the check does not see.
    for (std::size_t a = 0; a < moeglichkeiten.size(); ++a) {
        const auto [i, c] = moeglichkeiten[a];
        platform::AnsiString andereNummer = nummer;
        andereNummer[std::size_t(i)] = c;
        if (moeglich(andereNummer))
            zweifle(l, i, c);
        if (!l.gueltig)
            continue;
        for (std::size_t b = a + 1; b < moeglichkeiten.size(); ++b) {
            const auto [j, d] = moeglichkeiten[b];
            platform::AnsiString zweiAndere = andereNummer;
            zweiAndere[std::size_t(j)] = d;
            if (j != i && moeglich(zweiAndere)) {
                zweifle(l, i, c);
                zweifle(l, j, d);
            }
        }
    }
    // A line recognition itself rates poorly: each place it was unsure of.
    if (l.gueltig && beste.sicherheit < kWenigSicher)
        for (const auto& [i, c] : moeglichkeiten)
            zweifle(l, i, c);
    // Another line or look at the same place with another number as good,
    // its second character as that look saw it, one or two characters apart.
    for (const Kandidat& k : alle) {
        if (k.woher == beste.woher || k.lesung.seriennummer == l.seriennummer ||
            !k.lesung.gueltig || !k.vergeben || !k.wieGesehen ||
            k.lesung.aenderungen > l.aenderungen || !k.lesung.rahmen.intersects(l.rahmen))
            continue;
        std::vector<int> anders;
        for (int i = 0; i < kLaenge; ++i)
            if (k.lesung.seriennummer.at(i) != l.seriennummer.at(i))
                anders.push_back(i);
        // More places apart is other text, or the number shifted by one.
        if (anders.size() <= 2)
            for (const int i : anders)
                zweifle(l, i, k.lesung.seriennummer.at(i).toLatin1());
    }
    std::sort(l.zweifel.begin(), l.zweifel.end(),
              [](const Zweifel& a, const Zweifel& b) { return a.stelle < b.stelle; });
}

} // namespace

std::optional<Lesung> waehleSeriennummer(const std::vector<Textfund>& funde)
{
    std::vector<Kandidat> alle;
    for (std::size_t zeile = 0; zeile < funde.size(); ++zeile) {
        const Textfund& fund = funde[zeile];
        // Blanks and punctuation inside the number are gaps in print or noise.
        platform::AnsiString zeichen;
        std::vector<QByteArray> andere;
        int stelle = 0;
        for (const QChar c : fund.text.toUpper()) {
            if (c.unicode() >= 128 || !c.isLetterOrNumber())
                continue;
            zeichen += static_cast<char>(c.unicode());
            andere.push_back(std::size_t(stelle) < fund.andere.size()
                                 ? fund.andere[std::size_t(stelle)].toUpper()
                                 : QByteArray());
            ++stelle;
        }
        if (fund.andere.size() != zeichen.size())
            andere.clear();
        for (std::size_t von = 0; von + kLaenge <= zeichen.size(); ++von) {
            const std::string_view fenster = std::string_view(zeichen).substr(von, kLaenge);
            for (const Serie serie : {Serie::Erste, Serie::Europa}) {
                const auto gelesen = inFormat(fenster, serie);
                if (!gelesen)
                    continue;
                Kandidat k;
                Lesung& l = k.lesung;
                l.serie = serie;
                l.seriennummer = QString::fromLatin1(gelesen->first);
                l.felder = {gelesen->first.substr(0, 1), gelesen->first.substr(1)};
                l.rahmen = fund.rahmen;
                l.aenderungen = gelesen->second;
                l.gueltig = bestanden(gelesen->first, serie);
                k.sicherheit = fund.sicherheit;
                k.vergeben = istVergeben(gelesen->first[0], serie);
                k.wieGesehen = gelesen->first[1] == fenster[1];
                k.roh = platform::AnsiString(fenster);
                k.woher = {zeile, von};
                if (!andere.empty())
                    k.andere.assign(andere.begin() + std::ptrdiff_t(von),
                                    andere.begin() + std::ptrdiff_t(von + kLaenge));
                alle.push_back(std::move(k));
            }
        }
    }
    if (alle.empty())
        return std::nullopt;
    Kandidat beste = *std::max_element(
        alle.begin(), alle.end(), [](const auto& a, const auto& b) { return rang(a) < rang(b); });
    findeZweifel(beste, alle);
    return beste.lesung;
}

QString beschreibeZweifel(const Lesung& lesung)
{
    QStringList stellen;
    for (std::size_t i = 0; i < lesung.zweifel.size();) {
        const int stelle = lesung.zweifel[i].stelle;
        const QChar gelesen = QLatin1Char(lesung.zweifel[i].gelesen);
        QStringList zeichen{gelesen};
        for (; i < lesung.zweifel.size() && lesung.zweifel[i].stelle == stelle; ++i)
            if (lesung.zweifel[i].oder)
                zeichen.append(QString(QLatin1Char(lesung.zweifel[i].oder)));
        if (zeichen.size() == 1) {
            stellen.append(QStringLiteral("das %1. Zeichen (%2 ist nicht vergeben)")
                               .arg(stelle + 1)
                               .arg(gelesen));
            continue;
        }
        const QString letztes = zeichen.takeLast();
        stellen.append(QStringLiteral("das %1. Zeichen (%2 oder %3)")
                           .arg(stelle + 1)
                           .arg(zeichen.join(QStringLiteral(", ")), letztes));
    }
    const QString letzte = stellen.size() > 1 ? stellen.takeLast() : QString();
    return stellen.join(QStringLiteral(", ")) +
           (letzte.isEmpty() ? QString() : QStringLiteral(" und ") + letzte);
}

} // namespace scheinblick
