#pragma once
// Checks shared by the help tests of the three programs: every named control
// is mentioned, every link leads somewhere, the worked examples are those the
// programs compute, and F1 opens one help window and raises it again.

#include "platform/help.h"

#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <set>

namespace hilfepruefung {

inline QString readPage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// What a reader sees on all pages of the folder.
inline QString shownText(const QString& folder)
{
    QString text;
    for (const QString& page : platform::helpPages(folder)) {
        QTextDocument document;
        document.setHtml(readPage(page));
        text += document.toPlainText() + QLatin1Char('\n');
    }
    return text;
}

inline bool insideHelp(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (qobject_cast<const platform::HelpWindow*>(w))
            return true;
    return false;
}

// The help names of the named controls in the windows (not the windows'
// own names, nor Qt's internal ones, nor those of the help window).
inline std::set<QString> controlNames(const QList<QWidget*>& windows)
{
    std::set<QString> names;
    for (const QWidget* window : windows)
        for (const QWidget* control : window->findChildren<QWidget*>()) {
            const QString name = control->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || insideHelp(control))
                continue;
            names.insert(platform::helpName(name));
        }
    return names;
}

// The names of controls the pages of the folder do not mention, for the
// failure message: "bSplitHorizon, bBisStabil".
inline QString unmentioned(const QList<QWidget*>& windows, const QString& folder)
{
    const QString text = shownText(folder);
    QStringList missing;
    for (const QString& name : controlNames(windows)) {
        const QRegularExpression word(
            QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)));
        if (!word.match(text).hasMatch())
            missing.append(name);
    }
    return missing.join(QStringLiteral(", "));
}

// Every page of the program's folder and the guide.
inline QStringList pagesWithGuide(const QString& folder)
{
    return platform::helpPages(folder) << QStringLiteral(":/hilfe/handbuch/lehrerhandbuch.html");
}

// Example regions that differ from what the program computes now, and names
// on either side without a partner.
inline QStringList staleExamples(const QString& folder, const QMap<QString, QString>& fragments)
{
    QStringList stale;
    QSet<QString> used;
    for (const QString& page : platform::helpPages(folder)) {
        const QString html = readPage(page);
        for (const QString& name : platform::exampleNames(html)) {
            used.insert(name);
            if (!fragments.contains(name))
                stale.append(page + QStringLiteral(": kein Beispiel ") + name);
        }
        if (platform::withExamples(html, fragments) != html)
            stale.append(page + QStringLiteral(": veraltet (tools/hilfe-erneuern.sh)"));
    }
    for (const QString& name : fragments.keys())
        if (!used.contains(name))
            stale.append(QStringLiteral("nirgends gezeigt: ") + name);
    return stale;
}

// Topics whose page or anchor is missing.
inline QStringList brokenTopics(const platform::HelpContents& contents)
{
    QStringList broken;
    QHash<QString, QString> topics = contents.topics;
    topics.insert(QString(), QString()); // home itself
    for (auto it = topics.constBegin(); it != topics.constEnd(); ++it) {
        const QUrl url = contents.home.resolved(QUrl(it.value()));
        const QString html = readPage(QLatin1Char(':') + url.path());
        const QRegularExpression anchor(QStringLiteral("\\b(?:name|id)\\s*=\\s*\"%1\"")
                                            .arg(QRegularExpression::escape(url.fragment())));
        if (html.isEmpty() || (url.hasFragment() && !anchor.match(html).hasMatch()))
            broken.append(it.key() + QStringLiteral(": ") + url.toString());
    }
    return broken;
}

inline QList<platform::HelpWindow*> helpWindows()
{
    QList<platform::HelpWindow*> found;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* help = qobject_cast<platform::HelpWindow*>(w))
            found.append(help);
    return found;
}

// F1 with the focus on a control of the shown window opens the help at the
// page expected, titled "<program> – Hilfe"; F1 back in the window raises the
// same help window, and F1 in the help window keeps its page.
inline void pressF1(QWidget* control)
{
    QWidget* window = control->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    QTest::keyClick(control, Qt::Key_F1);
}

inline void checkF1(QWidget* control, const QString& title, const QUrl& expected)
{
    pressF1(control);
    QTRY_COMPARE(helpWindows().size(), 1);
    platform::HelpWindow* help = helpWindows().first();
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), title);
    QCOMPARE(help->tbSeite->source(), expected);
    QTRY_VERIFY(QApplication::activeWindow() == help);

    pressF1(control);
    QTRY_VERIFY(QApplication::activeWindow() == help);
    QCOMPARE(helpWindows().size(), 1);
    QCOMPARE(helpWindows().first(), help);

    help->tbSeite->setSource(help->tbSeite->source().resolved(QUrl(QStringLiteral("index.html"))));
    const QUrl page = help->tbSeite->source();
    QTest::keyClick(help->tbSeite, Qt::Key_F1);
    QCOMPARE(help->tbSeite->source(), page);
    QCOMPARE(helpWindows().size(), 1);
}

} // namespace hilfepruefung
