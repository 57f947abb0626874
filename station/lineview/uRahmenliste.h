#pragma once
// The line picture's frame list: one row per frame the history keeps.

#include "mTLeitungsverlauf.h"

#include <QAbstractTableModel>

namespace station {

// The frame list's rows over the frames kept, newest last. The origin
// column is there only while the source is a network bus.
class TRahmenliste : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TRahmenliste(const TLeitungsverlauf& verlauf, QObject* parent = nullptr);

    // Notes an update of the history; until Folge the rows stay as they were.
    void Merke(const TLeitungsverlauf::Aenderung& aenderung);
    // Brings the rows up to the frames kept.
    void Folge();
    // The history was read anew: the rows are those it keeps now.
    void Neu();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TLeitungsverlauf& FVerlauf;
    int FZeilen = 0;          // the rows the view knows of
    int FEntfernt = 0;        // of those, the first ones the history has dropped since
    bool FHerkunft = false;   // the origin column is shown (a network bus)
    bool FUmsortiert = false; // rows came before the end since: read anew
};

} // namespace station
