// SPDX-License-Identifier: MIT
#include "app/ApplicationTitle.h"
#include "support/StrictWarnings.h"

#include <QtTest>

// Checks the window title derived from the program's file and the full-stop rule for shown
// messages, using plain data rows.
class ApplicationTitleTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows trace one rule: only the file name counts, it is cut at its first full stop, its
    // first letter keeps its case and the rest is lowered; e.g. "/x/pad.tool.v2" becomes "pad" and
    // "/x/KESTRAFIN" becomes "Kestrafin".
    void titleFromProgramFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");

        QTest::newRow("installed binary") << "/usr/bin/kestrafin"
                                          << "kestrafin";
        QTest::newRow("bare name") << "kestrafin"
                                   << "kestrafin";
        QTest::newRow("first letter kept, rest lowered") << "/opt/KestraFin"
                                                         << "Kestrafin";
        QTest::newRow("all capitals") << "/x/KESTRAFIN"
                                      << "Kestrafin";
        QTest::newRow("extension dropped") << "/x/Kestrafin.exe"
                                           << "Kestrafin";
        QTest::newRow("cut at the first full stop") << "/x/pad.tool.v2"
                                                    << "pad";
        QTest::newRow("dots in folders ignored") << "/home/a.b/build.d/kestrafin"
                                                 << "kestrafin";
        // Nothing comes before the first full stop here, so the expected title is empty.
        QTest::newRow("name starting with a dot") << "/tmp/.hidden"
                                                  << "";
        QTest::newRow("lower first letter stays") << "/x/kESTRAFIN"
                                                  << "kestrafin";
        // Lowering is not ASCII-only: "ÉCRAN" keeps its É and becomes "Écran".
        QTest::newRow("non-ASCII lowered") << "/x/ÉCRAN"
                                           << "Écran";
    }

    void titleFromProgramFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFor(path), title);
    }

    // A stop is added only when the last character sorts after '.': ')', '!' and a space sort
    // before it and stay as they are, while '/', a digit or a letter gain one; empty text gets
    // none.
    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        // The closing bracket sorts before '.', so the port error is shown unchanged.
        QTest::newRow("port error ends in a bracket")
            << "Unable to open com port (win error code: 2)"
            << "Unable to open com port (win error code: 2)";
        QTest::newRow("plain sentence") << "Something failed"
                                        << "Something failed.";
        QTest::newRow("already has one") << "Done."
                                         << "Done.";
        QTest::newRow("exclamation sorts before the stop") << "Oops!"
                                                           << "Oops!";
        QTest::newRow("slash sorts after the stop") << "path/"
                                                    << "path/.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("trailing space") << "ends in space "
                                        << "ends in space ";
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("non-ASCII letter") << "Configurações"
                                          << "Configurações.";
    }

    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(withFullStop(message), shown);
    }
};

// No QApplication is made, as the functions under test need no GUI.
QTEST_APPLESS_MAIN(ApplicationTitleTest)
#include "tst_ApplicationTitle.moc"
