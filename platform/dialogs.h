#pragma once
// Modal message boxes and the application's default error display.
//
// An error that escapes an event handler ends that handler (what it changed
// stays) and is shown in a modal box titled with the program's name, with an
// error icon and an OK button; the program runs on. Exceptions must never
// unwind through Qt's event loop, so every handler is entered through
// guarded(), and Application::notify() catches whatever still slips through.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QMessageBox;
class QWidget;

namespace platform {

enum class MessageKind
{
    Information,
    Error
};

// The message box that ShowMessage or the error display would open.
// The caller owns it.
QMessageBox* makeMessageBox(MessageKind kind, const QString& text, QWidget* parent = nullptr);

// Replaces the modal box, for tests: the presenter receives what would be
// shown. An empty presenter restores the modal box.
using MessagePresenter = std::function<void(MessageKind, const QString&)>;
void setMessagePresenter(MessagePresenter presenter);

// A modal box with the text and an OK button.
void ShowMessage(const QString& text);

// The text the error display shows for a message: a full stop is added
// when the last character's code is above that of the full stop.
QString errorDisplayText(const QString& message);

// The application's default error display, for the exception being handled.
void showCurrentException() noexcept;

// Runs an event handler; an escaping error is shown and the program runs on.
template <class F> void guarded(F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        showCurrentException();
    }
}

// Wraps a handler for connect(): handler(obj, &TForm1::Button1Click).
template <class T> auto handler(T* object, void (T::*method)())
{
    return [object, method] { guarded([&] { (object->*method)(); }); };
}

// Loads Qt's own German texts; false when they are not installed, and Qt
// then speaks English.
bool installGermanQtTexts(QCoreApplication& application);

// Sets the program's name and installs Qt's German texts.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv, const QString& name);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
