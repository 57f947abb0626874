// Back and forward over whole states: steps, rounds, hand edits, loads.

#include "mTVerlauf.h"
#include "netz_tabellen.h"

#include <QTest>
#include <memory>

namespace {

struct TMeldung
{
    TWechsel Wechsel;
    TZustand Vorher;
    TZustand Nachher;
};

// In-memory tables with a history over them.
struct TSitzung
{
    TNetz Netz;
    std::vector<TMeldung> Meldungen;
    std::unique_ptr<TVerlauf> Verlauf;

    explicit TSitzung(std::size_t tiefe = TVerlauf::kTiefe)
    {
        Verlauf = std::make_unique<TVerlauf>(
            [this] { return Stand(); },
            [this](const TZustand& z) {
                TabellenSchreiben(Netz.Tabellen(), z);
                Netz.Inf = platform::toAnsi(z.Infinity);
            },
            [this](TWechsel w, const TZustand& vorher, const TZustand& nachher) {
                Meldungen.push_back({w, vorher, nachher});
            },
            tiefe);
    }

    TZustand Stand() { return TabellenLesen(Netz.Tabellen(), platform::fromAnsi(Netz.Inf)); }

    void Runde()
    {
        Verlauf->Schritt([this] { ::Runde(Netz.Tabellen()); });
    }

    int AlleZurueck()
    {
        int n = 0;
        while (Verlauf->Zurueck())
            ++n;
        return n;
    }
};

} // namespace

class TestWegtafelVerlauf : public QObject
{
    Q_OBJECT
private slots:
    void zurueckUndVorUeberSchritteRundenUndHandeingaben()
    {
        TSitzung s;
        std::vector<TZustand> staende = {s.Stand()};
        s.Verlauf->Schritt([&] { NachbarnEintragen(s.Netz.Tabellen()); });
        staende.push_back(s.Stand());
        s.Runde();
        staende.push_back(s.Stand());
        // Typed by hand, then a round: the edit is an entry of its own before the round's.
        s.Netz.RoutingTabelle['C'].SetText("AG1\r\n");
        s.Netz.Inf = "12";
        staende.push_back(s.Stand());
        s.Runde();
        staende.push_back(s.Stand());

        QCOMPARE(s.Meldungen.size(), std::size_t{4});
        QCOMPARE(s.Meldungen[2].Wechsel, TWechsel::Handeingabe);
        QCOMPARE(s.Meldungen[3].Vorher, staende[3]);

        for (int i = 3; i >= 0; --i) {
            QVERIFY(s.Verlauf->Zurueck());
            QCOMPARE(s.Stand(), staende[static_cast<std::size_t>(i)]);
            QVERIFY(s.Verlauf->KannVor());
        }
        QVERIFY(!s.Verlauf->KannZurueck());
        QVERIFY(!s.Verlauf->Zurueck());
        QCOMPARE(s.Meldungen.back().Wechsel, TWechsel::Zurueck);
        QCOMPARE(s.Meldungen.back().Vorher, staende[1]);
        QCOMPARE(s.Meldungen.back().Nachher, staende[0]);

        for (std::size_t i = 1; i < staende.size(); ++i) {
            QVERIFY(s.Verlauf->Vor());
            QCOMPARE(s.Stand(), staende[i]);
        }
        QVERIFY(!s.Verlauf->KannVor());
        QVERIFY(!s.Verlauf->Vor());
        QCOMPARE(s.Meldungen.back().Wechsel, TWechsel::Vor);
    }

    // Ctrl+Z while still typing takes back what was typed, not the step before.
    void zurueckMittenInDerHandeingabe()
    {
        TSitzung s;
        s.Runde();
        const TZustand nachRunde = s.Stand();
        QVERIFY(!s.Verlauf->HandeingabeOffen());
        s.Netz.Routen.SetText("AB1\r\n");
        QVERIFY(s.Verlauf->HandeingabeOffen());
        QVERIFY(s.Verlauf->Zurueck());
        QCOMPARE(s.Stand(), nachRunde);

        // Typing after going back drops what could be redone.
        QVERIFY(s.Verlauf->KannVor());
        s.Netz.Inf = "8";
        QVERIFY(!s.Verlauf->KannVor());
        s.Verlauf->HandeingabeAbschliessen();
        QVERIFY(!s.Verlauf->Vor());
        QCOMPARE(s.AlleZurueck(), 2);
        QCOMPARE(s.Netz.Inf, AnsiString("16"));
    }

    void neuerSchrittVerwirftVor()
    {
        TSitzung s;
        s.Runde();
        s.Runde();
        QVERIFY(s.Verlauf->Zurueck());
        s.Verlauf->Schritt([&] { AlleTabellenLoeschen(s.Netz.Tabellen()); });
        QVERIFY(!s.Verlauf->KannVor());
        QCOMPARE(s.AlleZurueck(), 2);
    }

    // Processing the received tables again right after a round changes nothing.
    void schrittOhneAenderungHinterlaesstKeinenEintrag()
    {
        TSitzung s;
        s.Runde();
        s.Runde();
        s.Verlauf->Schritt([&] { EmpfangeneTabellenVerarbeiten(s.Netz.Tabellen()); });
        QCOMPARE(s.Meldungen.back().Wechsel, TWechsel::Schritt);
        QCOMPARE(s.Meldungen.back().Vorher, s.Meldungen.back().Nachher);
        s.Verlauf->HandeingabeAbschliessen();
        QCOMPARE(s.AlleZurueck(), 2);
    }

    // What a failing step wrote stays and can be taken back as one step.
    void fehlerhafterSchrittWirdFestgehalten()
    {
        TSitzung s;
        s.Netz.Inf = "unendlich";
        s.Verlauf->HandeingabeAbschliessen();
        const TZustand vorher = s.Stand();
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError, s.Runde());
        QCOMPARE(Zeilen(s.Netz.Nachbarn['A']), QStringLiteral("B1 D4 E3"));
        QCOMPARE(s.Meldungen.back().Wechsel, TWechsel::Schritt);
        QCOMPARE(s.Meldungen.back().Nachher, s.Stand());
        QVERIFY(s.Verlauf->Zurueck());
        QCOMPARE(s.Stand(), vorher);
    }

    void ladenIstEinSchritt()
    {
        TSitzung s;
        s.Runde();
        const TZustand vorher = s.Stand();
        TZustand neu;
        neu.Links = "AB1\r\n";
        neu.Infinity = QStringLiteral("4");
        neu.Verschickt['G'] = "AA1";
        s.Verlauf->Laden(neu);
        QCOMPARE(s.Stand(), neu);
        QCOMPARE(s.Meldungen.back().Wechsel, TWechsel::Laden);
        QVERIFY(s.Verlauf->Zurueck());
        QCOMPARE(s.Stand(), vorher);
        QVERIFY(s.Verlauf->Vor());
        QCOMPARE(s.Stand(), neu);
    }

    // Rounds run as one group go back and forward one by one or at once; an
    // entry before the group and a hand edit after it stay apart from it.
    void gruppeZurueckUndVorAufEinmal()
    {
        TSitzung s;
        s.Runde();
        const TZustand vorGruppe = s.Stand();
        s.Verlauf->GruppeBeginnen();
        s.Runde();
        s.Runde();
        const TZustand nachZweien = s.Stand();
        s.Runde();
        s.Verlauf->GruppeBeenden();
        const TZustand nachGruppe = s.Stand();
        QVERIFY(s.Verlauf->KannZurueckGanz(nachGruppe));

        QVERIFY(s.Verlauf->Zurueck()); // one by one still
        QCOMPARE(s.Stand(), nachZweien);
        const std::size_t gemeldet = s.Meldungen.size();
        QVERIFY(s.Verlauf->ZurueckGanz()); // the rest of the group at once
        QCOMPARE(s.Stand(), vorGruppe);
        QCOMPARE(s.Meldungen.size(), gemeldet + 1);
        QCOMPARE(s.Meldungen.back().Nachher, vorGruppe);
        QVERIFY(!s.Verlauf->KannZurueckGanz(vorGruppe)); // the round before is no group

        QVERIFY(s.Verlauf->KannVorGanz(vorGruppe));
        QVERIFY(s.Verlauf->VorGanz());
        QCOMPARE(s.Stand(), nachGruppe);
        QVERIFY(!s.Verlauf->KannVor());

        // A hand edit after the group is taken back alone.
        s.Netz.Verschickt['A'].SetText("BB1");
        QVERIFY(!s.Verlauf->KannZurueckGanz(s.Stand()));
        QVERIFY(s.Verlauf->ZurueckGanz());
        QCOMPARE(s.Stand(), nachGruppe);
        QVERIFY(s.Verlauf->ZurueckGanz());
        QCOMPARE(s.Stand(), vorGruppe);
        QVERIFY(s.Verlauf->ZurueckGanz()); // outside a group: one entry
        QCOMPARE(s.AlleZurueck(), 0);
    }

    // The oldest entries go once the history is full.
    void tiefe()
    {
        TSitzung s;
        QCOMPARE(TVerlauf::kTiefe, std::size_t{100});
        for (int i = 1; i <= 130; ++i)
            s.Verlauf->Schritt([&] { s.Netz.Verschickt['A'].SetText(platform::IntToStr(i)); });
        QCOMPARE(s.AlleZurueck(), 100);
        QCOMPARE(s.Netz.Verschickt['A'].Text(), AnsiString("30"));
        for (int i = 0; i < 100; ++i)
            QVERIFY(s.Verlauf->Vor());
        QCOMPARE(s.Netz.Verschickt['A'].Text(), AnsiString("130"));
        QVERIFY(!s.Verlauf->Vor());
    }
};

QTEST_MAIN(TestWegtafelVerlauf)
#include "tst_wegtafel_verlauf.moc"
