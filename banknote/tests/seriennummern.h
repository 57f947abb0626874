#pragma once
// Serial numbers of both series and what a check shows for them, one table
// for the check's own test and for the window's.
//
// Real numbers, with where they were published:
//   UC7098195133  a 5-euro note of the Europa series, the example of a page on
//                 divisibility by 9 (schulmodell.eu)
//   S34576154467  a 50-euro note of the first series, photographed in a blog
//                 post on check digits (bjergus.de)
//   X09537222701  the example of an article on checking notes by mental
//                 arithmetic (savory.de, 2003)
//   Z12623222168  given there as the number of a false note (taco.thoma.be)
// All other numbers are constructed.

#include <QString>
#include <QTest>

// The fields as typed, the fields after the check, the line of codes, the
// digit sum written out, the verdict and the origin line.
inline void serialNumberRows()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field2");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("origin");

    QTest::newRow("Europa, real, valid")
        << "U"
        << "C7098195133"
        << "U"
        << "C7098195133"
        << "85677098195133"
        << "8+5+6+7+7+0+9+8+1+9+5+1+3+3 = 72" << true << "Druckerei: Banque de France, Chamalières";
    QTest::newRow("Europa, lower case in both fields")
        << "u"
        << "c7098195133"
        << "U"
        << "C7098195133"
        << "85677098195133"
        << "8+5+6+7+7+0+9+8+1+9+5+1+3+3 = 72" << true << "Druckerei: Banque de France, Chamalières";
    QTest::newRow("Europa, invalid") << "U"
                                     << "A1234567890"
                                     << "U"
                                     << "A1234567890"
                                     << "85651234567890"
                                     << "8+5+6+5+1+2+3+4+5+6+7+8+9+0 = 69" << false
                                     << "Druckerei: Banque de France, Chamalières";
    QTest::newRow("Europa, printer W")
        << "W"
        << "A1234567891"
        << "W"
        << "A1234567891"
        << "87651234567891"
        << "8+7+6+5+1+2+3+4+5+6+7+8+9+1 = 72" << true << "Druckerei: Giesecke & Devrient, Leipzig";
    // B is a country's letter in the first series but no printer's.
    QTest::newRow("Europa, no printer has the letter")
        << "B"
        << "A1234567894"
        << "B"
        << "A1234567894"
        << "66651234567894"
        << "6+6+6+5+1+2+3+4+5+6+7+8+9+4 = 72" << true << "Buchstabe nicht vergeben";
    QTest::newRow("Europa, a digit in the letter field")
        << "5"
        << "A1234567890"
        << "5"
        << "A1234567890"
        << "53651234567890"
        << "5+3+6+5+1+2+3+4+5+6+7+8+9+0 = 64" << false << "Buchstabe nicht vergeben";
    QTest::newRow("first series, real, valid")
        << "S"
        << "34576154467"
        << "S"
        << "34576154467"
        << "8334576154467"
        << "8+3+3+4+5+7+6+1+5+4+4+6+7 = 63" << true << "Ausgabeland: Italien";
    QTest::newRow("first series, real, lower case")
        << "x"
        << "09537222701"
        << "X"
        << "09537222701"
        << "8809537222701"
        << "8+8+0+9+5+3+7+2+2+2+7+0+1 = 54" << true << "Ausgabeland: Deutschland";
    QTest::newRow("first series, false note")
        << "Z"
        << "12623222168"
        << "Z"
        << "12623222168"
        << "9012623222168"
        << "9+0+1+2+6+2+3+2+2+2+1+6+8 = 44" << false << "Ausgabeland: Belgien";
    // W is a printer's letter in the Europa series but no country's.
    QTest::newRow("first series, no country has the letter")
        << "W"
        << "12345678903"
        << "W"
        << "12345678903"
        << "8712345678903"
        << "8+7+1+2+3+4+5+6+7+8+9+0+3 = 63" << true << "Buchstabe nicht vergeben";
    QTest::newRow("first series, ten digits")
        << "X"
        << "1234567890"
        << "X"
        << "1234567890"
        << "881234567890"
        << "8+8+1+2+3+4+5+6+7+8+9+0 = 61" << false << "Ausgabeland: Deutschland";
}

// Inputs that end the check in an error: the fields as typed and after the
// check, and the message (without the full stop the error display adds).
// Lines of the check that the error comes before stay as they were.
inline void failingRows()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field2");
    QTest::addColumn<QString>("message");

    QTest::newRow("letter among the digits") << "X"
                                             << "12345A67890"
                                             << "X"
                                             << "12345A67890"
                                             << "'8812345A67890' is not a valid integer value";
    // Not a Europa number, so its letter stays as typed.
    QTest::newRow("letter and nine digits") << "x"
                                            << "a123456789"
                                            << "X"
                                            << "a123456789"
                                            << "'88a123456789' is not a valid integer value";
    QTest::newRow("two letters in the number field")
        << "U"
        << "CA123456789"
        << "U"
        << "CA123456789"
        << "'85CA123456789' is not a valid integer value";
    QTest::newRow("Europa number, letter field empty")
        << ""
        << "c7098195133"
        << ""
        << "C7098195133"
        << "Please enter the letter of the serial number";
}
