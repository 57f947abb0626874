#pragma once
// The programs' own help: German HTML pages built in as resources, shown in
// a help window of the program ("Bitlauf – Hilfe") with Qt's text browser.
// F1 anywhere in the program opens it at the page that fits the control or
// window that has the focus; a second F1 raises the same window.
//
// The teacher's guide is built into every program as well and is also
// installed with the package; the help shows the installed file when there
// is one, so that what the help shows is what a browser would print.

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QTextBrowser;

namespace platform {

struct HelpContents
{
    QString program; // "Bitlauf"
    QUrl home;       // "qrc:/hilfe/bitlauf/index.html"
    // Pages, relative to home, by the object name of a control or window.
    // A name "FNachbarn" stands for the indexed names "FNachbarn[A]" and so on.
    QHash<QString, QString> topics;
};

// "Bitlauf – Hilfe"
QString helpTitle(const QString& program);

// The object name a help page uses for a control: an index in brackets
// ("FNachbarn[A]") is dropped, since one text covers the whole array.
QString helpName(const QString& objectName);

// The page that fits the widget: the topic of the first of it and its
// ancestors that has one, resolved against home; home when none has.
QUrl topicFor(const HelpContents& contents, const QWidget* widget);

// The teacher's guide as built in, and where the package installs it.
QUrl builtInGuide();
QString installedGuidePath(); // beside the program: ../share/doc/netzlehre/...

// What the help shows for a link: the installed guide in place of the built-in
// one when that file exists, every other link as it is.
QUrl shownUrl(const QUrl& url, const QString& installedGuide);

// The links (href) and pictures (src) of an HTML page, as written.
QStringList linksOf(const QString& html);

// Pages carry worked examples that a tool computes with the programs' own
// code, each between the markers <!-- beispiel:NAME --> and <!-- /beispiel:NAME -->.
// Returns the page with every named region's content replaced by the fragment
// of that name; regions without a fragment stay as they are.
QString withExamples(const QString& html, const QMap<QString, QString>& fragments);
// The names of the example regions on a page, in order.
QStringList exampleNames(const QString& html);

// The links of the pages (resource paths such as ":/hilfe/bitlauf/index.html")
// that lead nowhere: to a page or picture that is not there, or to an anchor
// the page does not have. Links to the web are not followed.
QStringList brokenLinks(const QStringList& pages);

// Every resource page of a folder (":/hilfe/bitlauf"), sorted.
QStringList helpPages(const QString& folder);

// For the tool that refreshes the pages: rewrites the example regions of
// every page in the folder on disk; returns the names of the pages changed.
QStringList refreshExamples(const QString& folder, const QMap<QString, QString>& fragments);
// Writes what the widget shows as a PNG; false when that fails.
bool savePicture(QWidget* widget, const QString& path);

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    HelpWindow(const HelpContents& contents, QWidget* parent = nullptr);

    // Named apart from the programs' own controls: the window is their child.
    QPushButton* bSeiteZurueck;
    QPushButton* bSeiteVor;
    QPushButton* bStartseite;
    QPushButton* bHandbuch;
    QTextBrowser* tbSeite;

    void ShowPage(const QUrl& url);

private:
    QUrl FHome;
};

// The help of one program: the action "Hilfe" (F1), which works in every
// window of the program, and the one help window it opens.
class Help : public QObject
{
    Q_OBJECT
public:
    // A child of the main window; the action is added to it.
    Help(QWidget* mainWindow, HelpContents contents);

    QAction* action() const { return FAction; }
    // Made at the first F1 and kept until the main window goes.
    HelpWindow* window() const { return FWindow; }

    // Opens the help, or raises it, at the page fitting the focus. Pressed in
    // the help window itself, it only raises it.
    void Show();
    void ShowPage(const QUrl& url);
    // Appends "Hilfe" to a context menu.
    void AddTo(QMenu* menu) const;

private:
    QWidget* FMainWindow;
    HelpContents FContents;
    QAction* FAction;
    HelpWindow* FWindow = nullptr;
};

} // namespace platform
