#pragma once
// "Scheinblick – Üben": the program gives a serial number, the student enters
// each step of the working and is told at once whether it is right; a wrong
// entry gets a hint for that step. The logic is in uUebung; this window only
// shows it.

#include "uUebung.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QGridLayout;

namespace scheinblick {

class TUebenFenster : public QWidget
{
    Q_OBJECT
public:
    // startwert: where the made-up numbers start; each window its own.
    explicit TUebenFenster(QWidget* parent, std::uint32_t startwert);

    QLabel* lAufgabe; // the serial number of the task
    QSpinBox* sbGueltig;
    QComboBox* cbSerie;
    std::vector<QLabel*> lFrage;      // a step's question
    std::vector<QLineEdit*> eSchritt; // its entry
    std::vector<QLabel*> lHinweis;    // right, or the hint
    QPushButton* bLoesung;
    QPushButton* bNaechste;
    QPushButton* bArbeitsblatt;
    QLabel* lPunkte;

    Uebung& uebung() { return FUebung; }

    void SchrittEingegeben();
    void LoesungZeigen();
    void NaechsteAufgabe();
    void ArbeitsblattDrucken();

private:
    void zeigeAufgabe();
    void zeigeStand();
    void einstellungGeaendert();

    Uebung FUebung;
    QGridLayout* FSchritte;
};

} // namespace scheinblick
