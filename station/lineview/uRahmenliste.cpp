/*
 * A Qt table model that shows the frames a TLeitungsverlauf keeps, one row each, reading them
 * straight from the history rather than from a copy. Merke adds up what each update of the history
 * reported: frames dropped at the front, and rows that came before the end. Folge later turns
 * these counts into the row signals a view needs: a reset, a removal at the top or an insertion at
 * the bottom. Until Folge runs, FEntfernt shifts row numbers against the history, so data looks up
 * frame row − FEntfernt. Neu resets outright after the history was read anew.
 */
#include "uRahmenliste.h"

#include "uLeitungsdiagramm.h" // kFarbeBeschaedigt

namespace station {

TRahmenliste::TRahmenliste(const TLeitungsverlauf& verlauf, QObject* parent)
    : QAbstractTableModel(parent), FVerlauf(verlauf)
{}

void TRahmenliste::Merke(const TLeitungsverlauf::Aenderung& aenderung)
{
    FEntfernt += static_cast<int>(aenderung.entfernt);
    FUmsortiert = FUmsortiert || aenderung.umsortiert;
}

void TRahmenliste::Folge()
{
    // Removing rows 0..FEntfernt−1 only works while the view still knows that many rows, so
    // dropping more than FZeilen forces a reset, as do reordering and the origin column coming or
    // going.
    if (FEntfernt > FZeilen || FHerkunft != FVerlauf.HatNetz() || FUmsortiert) {
        // Rows came and went since the last time, or the origin column
        // comes or goes with a network bus.
        beginResetModel();
        FZeilen = static_cast<int>(FVerlauf.Rahmen().size());
        FEntfernt = 0;
        FHerkunft = FVerlauf.HatNetz();
        FUmsortiert = false;
        endResetModel();
        return;
    }
    // The removal comes before the insertion, so that the insertion's row numbers refer to the
    // shortened list. Example: the view knows 10 rows, 3 were dropped and the history now holds 9,
    // so rows 0..2 go, leaving 7, then rows 7..8 come.
    if (FEntfernt > 0) {
        beginRemoveRows({}, 0, FEntfernt - 1);
        FZeilen -= FEntfernt;
        FEntfernt = 0;
        endRemoveRows();
    }
    const int jetzt = static_cast<int>(FVerlauf.Rahmen().size());
    if (jetzt > FZeilen) {
        beginInsertRows({}, FZeilen, jetzt - 1);
        FZeilen = jetzt;
        endInsertRows();
    }
}

void TRahmenliste::Neu()
{
    beginResetModel();
    FZeilen = static_cast<int>(FVerlauf.Rahmen().size());
    FEntfernt = 0;
    FHerkunft = FVerlauf.HatNetz();
    FUmsortiert = false;
    endResetModel();
}

int TRahmenliste::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FZeilen;
}

int TRahmenliste::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Without the origin column the count stops at Herkunft's index, so every column from Herkunft
    // on is left out.
    return static_cast<int>(FHerkunft ? Spalte::Anzahl : Spalte::Herkunft);
}

QVariant TRahmenliste::data(const QModelIndex& index, int role) const
{
    // Row r is frame r - FEntfernt of the history; the rows before are gone.
    const int i = index.row() - FEntfernt;
    // Before Folge the dropped rows 0..FEntfernt−1 give a negative i and show nothing.
    if (!index.isValid() || index.row() >= FZeilen || i < 0)
        return {};
    const Rahmeneintrag& eintrag = FVerlauf.Rahmen()[static_cast<std::size_t>(i)];
    const auto spalte = static_cast<Spalte>(index.column());
    if (role == Qt::DisplayRole)
        return Zelle(FVerlauf, eintrag, spalte);
    // A damaged frame colours only its state column; a preamble greys its whole row. A damaged
    // preamble gets the damage colour in its state column, because that test comes first, and grey
    // elsewhere.
    if (role == Qt::ForegroundRole && spalte == Spalte::Zustand && !eintrag.rahmen.stimmt)
        return QColor(kFarbeBeschaedigt).darker(130);
    if (role == Qt::ForegroundRole && eintrag.rahmen.praeambel)
        return QColor(Qt::darkGray);
    return {};
}

QVariant TRahmenliste::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Spaltenkopf(static_cast<Spalte>(section));
    return {};
}

} // namespace station
