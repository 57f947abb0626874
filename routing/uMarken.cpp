/*
 * Marks lines by extra selections, a background colour over whole text blocks, so the memo's text
 * itself is never touched.
 */
#include "uMarken.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

const QColor kZeileNeu(0xc6, 0xef, 0xce);
const QColor kZeileGeaendert(0xff, 0xe0, 0x8a);

} // namespace

void ZeigeMarken(platform::TMemo* memo, const std::vector<TZeilenAenderung>& marken)
{
    QList<QTextEdit::ExtraSelection> auswahl;
    for (const TZeilenAenderung& m : marken) {
        // Each call replaces all marks, so an empty list clears them; a line number past the last
        // block finds no valid block and is skipped.
        const QTextBlock block = memo->document()->findBlockByNumber(m.Zeile);
        if (!block.isValid())
            continue;
        QTextEdit::ExtraSelection zeile;
        zeile.cursor = QTextCursor(block);
        zeile.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        zeile.format.setBackground(m.Art == TZeilenAenderung::Neu ? kZeileNeu : kZeileGeaendert);
        zeile.format.setProperty(QTextFormat::FullWidthSelection, true);
        auswahl << zeile;
    }
    memo->setExtraSelections(auswahl);
}
