#pragma once
// What the Wegtafel window tests share: the program's name and fonts, the
// window as after start, and the messages it would show in boxes caught in a
// list instead.

#include "uWegtafel.h"

#include "platform/dialogs.h"
#include "platform/form.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QTextBlock>

#include <memory>

inline void RichteProgrammEin()
{
    QApplication::setApplicationName(QStringLiteral("Wegtafel"));
    platform::installFontSubstitutions();
}

// A new window, shown and active, as after start.
inline TForm1& ZeigeFenster(std::unique_ptr<TForm1>& form)
{
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qFatal("window not activated");
    return *form;
}

inline void FangeMeldungen(QStringList& meldungen)
{
    meldungen.clear();
    platform::setMessagePresenter(
        [&meldungen](platform::MessageKind, const QString& text) { meldungen << text; });
}

// The window closed and the message boxes back, after each test.
inline void RaeumeAuf(std::unique_ptr<TForm1>& form)
{
    form.reset();
    platform::setMessagePresenter({});
}

// "1N 2G": the marked lines of a memo, new or changed, by their background.
inline QString Marken(const platform::TMemo& memo)
{
    QStringList teile;
    for (const QTextEdit::ExtraSelection& s : memo.extraSelections()) {
        const bool neu = s.format.background().color() == QColor(0xc6, 0xef, 0xce);
        teile << QString::number(s.cursor.block().blockNumber()) +
                     (neu ? QLatin1Char('N') : QLatin1Char('G'));
    }
    return teile.join(QLatin1Char(' '));
}
