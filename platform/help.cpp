/*
 * Provides the programs' help: it picks a page for the focused widget, maps the built-in teacher's
 * guide onto its installed copy, and checks and rewrites resource pages. Help owns the F1 action
 * on the main window. Show finds the focus widget, topicFor walks up that widget's parents to a
 * topic URL, and ShowPage creates the HelpWindow on first use and navigates it. The window's
 * browser sends each navigation through shownUrl. withExamples, exampleNames, linksOf and
 * brokenLinks work on page text, for the tool that keeps the pages' examples and links in step.
 */
#include "help.h"

#include "zoom.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace platform {

namespace {

const QString kGuide = QStringLiteral("qrc:/hilfe/handbuch/lehrerhandbuch.html");

// Maps the built-in guide onto the installed file while the user follows links.
class TSeitenBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

protected:
    // setSource calls and followed links arrive here, so links inside pages also open the
    // installed guide when it exists.
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override
    {
        QTextBrowser::doSetSource(shownUrl(name, installedGuidePath()), type);
    }
};

QPushButton* knopf(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QString beginMarker(const QString& name)
{
    return QStringLiteral("<!-- beispiel:%1 -->").arg(name);
}

QString endMarker(const QString& name)
{
    return QStringLiteral("<!-- /beispiel:%1 -->").arg(name);
}

} // namespace

QString helpTitle(const QString& program)
{
    return program + QStringLiteral(" – Hilfe");
}

QString helpName(const QString& objectName)
{
    // klammer > 0 keeps a name that begins with '[' whole; "FNachbarn[A]" gives "FNachbarn", while
    // "Feld[" stays as it is because it does not end with ']'.
    const qsizetype klammer = objectName.indexOf(QLatin1Char('['));
    return klammer > 0 && objectName.endsWith(QLatin1Char(']')) ? objectName.left(klammer)
                                                                : objectName;
}

QUrl topicFor(const HelpContents& contents, const QWidget* widget)
{
    // The nearest widget with a listed name wins; an empty or unlisted name passes the search on
    // to the parent.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const auto topic = contents.topics.constFind(helpName(w->objectName()));
        if (topic != contents.topics.constEnd())
            return contents.home.resolved(QUrl(*topic));
    }
    return contents.home;
}

QUrl builtInGuide()
{
    return QUrl(kGuide);
}

QString installedGuidePath()
{
    // cleanPath removes the "..", so /usr/bin/../share/... becomes
    // /usr/share/doc/netzlehre/lehrerhandbuch.html.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/doc/netzlehre/lehrerhandbuch.html"));
}

QUrl shownUrl(const QUrl& url, const QString& installedGuide)
{
    // The fragment is left out only for the comparison and is then copied to the file URL, so a
    // link to an anchor of the guide opens the installed copy at the same anchor.
    QUrl ohneAnker = url;
    ohneAnker.setFragment(QString());
    if (ohneAnker != builtInGuide() || installedGuide.isEmpty() ||
        !QFileInfo::exists(installedGuide))
        return url;
    QUrl datei = QUrl::fromLocalFile(installedGuide);
    datei.setFragment(url.fragment());
    return datei;
}

QStringList linksOf(const QString& html)
{
    // Only double-quoted attribute values match; single-quoted or unquoted links are not listed.
    static const QRegularExpression link(QStringLiteral("\\b(?:href|src)\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList links;
    for (const QRegularExpressionMatch& m : link.globalMatch(html))
        links.append(m.captured(1));
    return links;
}

QString withExamples(const QString& html, const QMap<QString, QString>& fragments)
{
    QString result = html;
    // For each name only the first region is replaced. The end marker is searched for after the
    // begin marker, and a region with no end marker is skipped. The markers stay, so a second run
    // with the same fragments gives the same text.
    for (auto it = fragments.constBegin(); it != fragments.constEnd(); ++it) {
        const QString begin = beginMarker(it.key());
        const qsizetype anfang = result.indexOf(begin);
        if (anfang < 0)
            continue;
        const qsizetype innen = anfang + begin.size();
        const qsizetype ende = result.indexOf(endMarker(it.key()), innen);
        if (ende < 0)
            continue;
        // The newlines keep the fragment on lines of its own between the markers.
        result.replace(innen, ende - innen, QLatin1Char('\n') + it.value() + QLatin1Char('\n'));
    }
    return result;
}

QStringList exampleNames(const QString& html)
{
    // Only names made of letters, digits, '_' and '-' are found, although withExamples builds
    // markers for any name.
    static const QRegularExpression marker(QStringLiteral("<!-- beispiel:([A-Za-z0-9_-]+) -->"));
    QStringList names;
    for (const QRegularExpressionMatch& m : marker.globalMatch(html))
        names.append(m.captured(1));
    return names;
}

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which brokenLinks reports in the same way as an
    // empty page.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool hasAnchor(const QString& html, const QString& anchor)
{
    // The anchor is escaped so that its characters match literally.
    const QRegularExpression a(
        QStringLiteral("\\b(?:name|id)\\s*=\\s*\"%1\"").arg(QRegularExpression::escape(anchor)));
    return a.match(html).hasMatch();
}

} // namespace

QStringList brokenLinks(const QStringList& pages)
{
    QStringList broken;
    for (const QString& page : pages) {
        const QString html = readText(page);
        if (html.isEmpty()) {
            broken.append(page + QStringLiteral(": leer oder nicht vorhanden"));
            continue;
        }
        // A resource path such as ":/hilfe/x.html" with "qrc" in front becomes
        // "qrc:/hilfe/x.html", the base that relative links resolve against.
        const QUrl base = QUrl(QStringLiteral("qrc") + page);
        for (const QString& link : linksOf(html)) {
            const QUrl url = base.resolved(QUrl(link));
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
                url.scheme() == QLatin1String("mailto"))
                continue;
            // Turns the URL back into a resource path by putting ':' before its path; any link
            // that resolves to another scheme, such as file:, is reported as broken.
            const QString target = QLatin1Char(':') + url.path();
            if (url.scheme() != QLatin1String("qrc") || !QFile::exists(target)) {
                broken.append(page + QStringLiteral(": ") + link);
                continue;
            }
            // The target page is read again for every link that has an anchor.
            if (url.hasFragment() && !hasAnchor(readText(target), url.fragment()))
                broken.append(page + QStringLiteral(": ") + link);
        }
    }
    return broken;
}

QStringList helpPages(const QString& folder)
{
    QStringList pages;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
        pages.append(folder + QLatin1Char('/') + name);
    return pages;
}

QStringList refreshExamples(const QString& folder, const QMap<QString, QString>& fragments)
{
    QStringList changed;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString html = readText(path);
        const QString neu = withExamples(html, fragments);
        // Pages that are unchanged are not written again.
        if (neu == html)
            continue;
        QFile file(path);
        // A page counts as changed only when both opening and writing succeed.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(neu.toUtf8()) >= 0)
            changed.append(name);
    }
    return changed;
}

bool savePicture(QWidget* widget, const QString& path)
{
    // The picture is what grab() renders of the widget and its children.
    return widget->grab().save(path, "PNG");
}

// ---------------------------------------------------------------------------

HelpWindow::HelpWindow(const HelpContents& contents, QWidget* parent)
    : QWidget(parent, Qt::Window), FHome(contents.home)
{
    setObjectName(QStringLiteral("Hilfe"));
    setWindowTitle(helpTitle(contents.program));
    // Closing the program's window ends the program, whatever help is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(760, 600);

    bSeiteZurueck = knopf(this, "bSeiteZurueck", QStringLiteral("Zurück"));
    bSeiteVor = knopf(this, "bSeiteVor", QStringLiteral("Vor"));
    bStartseite = knopf(this, "bStartseite", QStringLiteral("Übersicht"));
    bHandbuch = knopf(this, "bHandbuch", QStringLiteral("Lehrerhandbuch"));
    tbSeite = new TSeitenBrowser(this);
    tbSeite->setObjectName(QStringLiteral("tbSeite"));
    // Links that the browser treats as external are opened outside the help window.
    tbSeite->setOpenExternalLinks(true);
    // Both history buttons start disabled; the backwardAvailable and forwardAvailable connections
    // below switch them from then on.
    bSeiteZurueck->setEnabled(false);
    bSeiteVor->setEnabled(false);

    auto* leiste = new QHBoxLayout;
    leiste->addWidget(bSeiteZurueck);
    leiste->addWidget(bSeiteVor);
    leiste->addWidget(bStartseite);
    leiste->addStretch(1);
    leiste->addWidget(bHandbuch);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(leiste);
    layout->addWidget(tbSeite, 1);

    connect(bSeiteZurueck, &QPushButton::clicked, tbSeite, &QTextBrowser::backward);
    connect(bSeiteVor, &QPushButton::clicked, tbSeite, &QTextBrowser::forward);
    connect(tbSeite, &QTextBrowser::backwardAvailable, bSeiteZurueck, &QWidget::setEnabled);
    connect(tbSeite, &QTextBrowser::forwardAvailable, bSeiteVor, &QWidget::setEnabled);
    // Both buttons go through ShowPage, so a page that is already shown is not set again.
    connect(bStartseite, &QPushButton::clicked, this, [this] { ShowPage(FHome); });
    connect(bHandbuch, &QPushButton::clicked, this, [this] { ShowPage(builtInGuide()); });
}

void HelpWindow::ShowPage(const QUrl& url)
{
    // Compares against the URL the browser would actually hold, so a request for the built-in
    // guide does not call setSource again while its installed copy is shown.
    if (tbSeite->source() != shownUrl(url, installedGuidePath()))
        tbSeite->setSource(url);
}

// ---------------------------------------------------------------------------

Help::Help(QWidget* mainWindow, HelpContents contents)
    : QObject(mainWindow), FMainWindow(mainWindow), FContents(std::move(contents))
{
    FAction = new QAction(QStringLiteral("Hilfe"), mainWindow);
    FAction->setObjectName(QStringLiteral("aHilfe"));
    FAction->setShortcut(QKeySequence(Qt::Key_F1));
    // In the program's other windows too (the line window, the network picture).
    FAction->setShortcutContext(Qt::ApplicationShortcut);
    mainWindow->addAction(FAction);
    connect(FAction, &QAction::triggered, this, &Help::Show);
}

void Help::Show()
{
    // When F1 is pressed in the help window itself, the window is only raised and the page stays.
    QWidget* aktiv = QApplication::activeWindow();
    if (FWindow != nullptr && aktiv == FWindow) {
        FWindow->raise();
        FWindow->activateWindow();
        return;
    }
    // With no active window, the main window stands in. The focus falls back from the
    // application's focus widget to that window's focus widget and then to the window itself, so
    // topicFor never gets null.
    QWidget* fenster = aktiv != nullptr ? aktiv : FMainWindow;
    QWidget* fokus = QApplication::focusWidget();
    if (fokus == nullptr)
        fokus = fenster->focusWidget() != nullptr ? fenster->focusWidget() : fenster;
    ShowPage(topicFor(FContents, fokus));
}

void Help::ShowPage(const QUrl& url)
{
    if (FWindow == nullptr) {
        // The window is a child of the main window, so it lasts until the main window goes;
        // Zoom::follow is called only once, when the window is created.
        FWindow = new HelpWindow(FContents, FMainWindow);
        Zoom::follow(FWindow);
    }
    FWindow->ShowPage(url);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void Help::AddTo(QMenu* menu) const
{
    menu->addSeparator();
    menu->addAction(FAction);
}

} // namespace platform
