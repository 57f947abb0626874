#include "dialogs.h"

#include "exceptions.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

namespace platform {
namespace {

MessagePresenter& presenter()
{
    static MessagePresenter instance;
    return instance;
}

void present(MessageKind kind, const QString& text)
{
    if (presenter()) {
        presenter()(kind, text);
        return;
    }
    QMessageBox* box = makeMessageBox(kind, text);
    QPointer<QMessageBox> guard(box);
    box->exec();
    delete guard.data();
}

} // namespace

QMessageBox* makeMessageBox(MessageKind kind, const QString& text, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(QApplication::applicationName());
    box->setText(text);
    box->setIcon(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    return box;
}

void setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

void ShowMessage(const QString& text)
{
    present(MessageKind::Information, text);
}

QString errorDisplayText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showCurrentException() noexcept
{
    try {
        QString message;
        try {
            throw;
        } catch (const Exception& e) {
            message = e.Message();
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            message = QStringLiteral("Unbekannter Fehler");
        }
        present(MessageKind::Error, errorDisplayText(message));
    } catch (...) {
        // Showing the error failed too; the program runs on regardless.
    }
}

Application::Application(int& argc, char** argv, const QString& name) : QApplication(argc, argv)
{
    setApplicationName(name);
    // Ties the windows to the program's menu entry and icon (de.netzlehre.Bitlauf.desktop).
    setDesktopFileName(QStringLiteral("de.netzlehre.") + name);
    installGermanQtTexts(*this);
}

bool installGermanQtTexts(QCoreApplication& application)
{
    // Every text of ours is German, so Qt's own (a field's context menu, the
    // file dialogs, "Abbrechen") are German too, whatever the desktop's
    // language. Installed Qt keeps them in its translations folder; a copied
    // program folder (the Windows build) beside the program.
    auto* texte = new QTranslator(&application);
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    for (const QString& ordner :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
        if (texte->load(deutsch, QStringLiteral("qtbase"), QStringLiteral("_"), ordner)) {
            QCoreApplication::installTranslator(texte);
            return true;
        }
    }
    delete texte;
    return false;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return true;
    }
}

} // namespace platform
