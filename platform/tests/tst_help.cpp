// The help's pure parts: names and topics, the guide's place, links and the
// example regions of pages.
#include "platform/help.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    // helpName drops a bracketed suffix only when a name comes before it and the bracket is
    // closed: "FNachbarn[A]" gives "FNachbarn", while "[A]" and "FKnoten[A" stay as they are.
    void helpName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "bSende"
                               << "bSende";
        QTest::newRow("indexed") << "FNachbarn[A]"
                                 << "FNachbarn";
        QTest::newRow("bracket only") << "[A]"
                                      << "[A]";
        QTest::newRow("open bracket") << "FKnoten[A"
                                      << "FKnoten[A";
    }

    void helpName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(platform::helpName(name), expected);
    }

    // topicFor starts at the given widget and goes up through its parents until a name matches a
    // topic, and the page is resolved against home's folder. "pZeichnung" has no topic but its
    // parent "Netzbild" does, which gives qrc:/hilfe/probe/netz.html. "FNachbarn[C]" matches
    // through its helpName, keeping the fragment. "mRouten" and "Form1" have no topic, so the
    // result is home, as it is for a null widget.
    void topicForWalksUpToTheWindow()
    {
        platform::HelpContents c;
        c.home = QUrl(QStringLiteral("qrc:/hilfe/probe/index.html"));
        c.topics = {{QStringLiteral("Netzbild"), QStringLiteral("netz.html")},
                    {QStringLiteral("FNachbarn"), QStringLiteral("tabellen.html#nachbarn")}};
        QWidget fenster;
        fenster.setObjectName(QStringLiteral("Form1"));
        // A separate top-level window that still has fenster as its parent; its own name supplies
        // the topic for its child.
        QWidget netzbild(&fenster, Qt::Window);
        netzbild.setObjectName(QStringLiteral("Netzbild"));
        QWidget zeichnung(&netzbild);
        zeichnung.setObjectName(QStringLiteral("pZeichnung"));
        QWidget memo(&fenster);
        memo.setObjectName(QStringLiteral("FNachbarn[C]"));
        QWidget links(&fenster);
        links.setObjectName(QStringLiteral("mRouten"));

        QCOMPARE(platform::topicFor(c, &zeichnung),
                 QUrl(QStringLiteral("qrc:/hilfe/probe/netz.html")));
        QCOMPARE(platform::topicFor(c, &memo),
                 QUrl(QStringLiteral("qrc:/hilfe/probe/tabellen.html#nachbarn")));
        QCOMPARE(platform::topicFor(c, &links), c.home);
        QCOMPARE(platform::topicFor(c, nullptr), c.home);
    }

    // shownUrl replaces the built-in guide with the installed file only while that file exists,
    // and keeps the fragment; any other URL comes back unchanged.
    void installedGuideWinsWhenThere()
    {
        QTemporaryDir dir;
        const QString datei = dir.filePath(QStringLiteral("lehrerhandbuch.html"));
        QUrl mitAnker = platform::builtInGuide();
        mitAnker.setFragment(QStringLiteral("wegtafel"));
        const QUrl andere(QStringLiteral("qrc:/hilfe/probe/index.html"));

        QCOMPARE(platform::shownUrl(mitAnker, datei), mitAnker); // not installed
        // An empty file is enough, since only the file's presence is checked here.
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QUrl erwartet = QUrl::fromLocalFile(datei);
        erwartet.setFragment(QStringLiteral("wegtafel"));
        QCOMPARE(platform::shownUrl(mitAnker, datei), erwartet);
        QCOMPARE(platform::shownUrl(andere, datei), andere);
        // Only the end of the path is fixed, so the test holds whatever prefix the install uses.
        QVERIFY(platform::installedGuidePath().endsWith(
            QStringLiteral("/share/doc/netzlehre/lehrerhandbuch.html")));
    }

    // Each bad link gives one "page: target" entry, in page order and then link order; a page that
    // is missing or empty gets the German note instead. The pages are test resources under
    // :/probe.
    void brokenLinksNamesEachOne()
    {
        const QStringList kaputt = platform::brokenLinks({QStringLiteral(":/probe/a.html"),
                                                          QStringLiteral(":/probe/b.html"),
                                                          QStringLiteral(":/probe/fehlt.html")});
        QCOMPARE(kaputt,
                 QStringList({QStringLiteral(":/probe/a.html: b.html#fehlt"),
                              QStringLiteral(":/probe/a.html: c.html"),
                              QStringLiteral(":/probe/a.html: bild.png"),
                              QStringLiteral(":/probe/fehlt.html: leer oder nicht vorhanden")}));
        // fehlt.html is not among the folder's pages, which is why it was reported as missing
        // above.
        QCOMPARE(platform::helpPages(QStringLiteral(":/probe")),
                 QStringList({QStringLiteral(":/probe/a.html"), QStringLiteral(":/probe/b.html")}));
    }

    // Regions lie between "<!-- beispiel:NAME -->" and "<!-- /beispiel:NAME -->". exampleNames
    // lists every opening marker in order, "offen" included, even though it is never closed.
    void examplesReplaceTheirRegionsOnly()
    {
        const QString seite = QStringLiteral("<p>vorher</p>\n<!-- beispiel:eins -->\nalt\n"
                                             "<!-- /beispiel:eins -->\n<!-- beispiel:zwei -->x"
                                             "<!-- /beispiel:zwei -->\n<!-- beispiel:offen -->y");
        QCOMPARE(
            platform::exampleNames(seite),
            QStringList({QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("offen")}));
        // "eins" gets "neu" with its surrounding line breaks kept. "offen" has no closing marker
        // and is left alone, "fremd" has no region and is ignored, and "zwei" is not given, so it
        // keeps "x".
        const QString neu =
            platform::withExamples(seite, {{QStringLiteral("eins"), QStringLiteral("neu")},
                                           {QStringLiteral("offen"), QStringLiteral("z")},
                                           {QStringLiteral("fremd"), QStringLiteral("w")}});
        QCOMPARE(neu, QStringLiteral("<p>vorher</p>\n<!-- beispiel:eins -->\nneu\n"
                                     "<!-- /beispiel:eins -->\n<!-- beispiel:zwei -->x"
                                     "<!-- /beispiel:zwei -->\n<!-- beispiel:offen -->y"));
        // Once written, a region stays as it is.
        QCOMPARE(platform::withExamples(neu, {{QStringLiteral("eins"), QStringLiteral("neu")}}),
                 neu);
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
