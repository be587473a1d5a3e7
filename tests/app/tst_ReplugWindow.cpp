// SPDX-License-Identifier: MIT
// The window over a port whose device goes away and comes back.
#include "app/Unit1.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/LinkFolder.h"
#include "serial/TComPort.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QPushButton>
#include <QtTest>
#include <memory>

class ReplugWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // The whole window: keys are let go when the pad goes, and come again with no click
    // when it is back; the button keeps offering to disconnect throughout.
    void theWindowResumesWithNoClick()
    {
        RecordingKeyboard keys;
        LinkFolder links;
        auto pty = std::make_unique<Pty>();
        links.plug(pty->path());
        TForm1 form(keys.mapper);
        form.porta->SetPort(links.link());
        form.show();
        form.btConect->click();
        QCOMPARE(form.btConect->text(), QStringLiteral("Desconectar"));
        pty->send("\xFE"); // A pressed
        QTRY_COMPARE(keys.events.size(), std::size_t{8});
        QCOMPARE(keys.events.front(), std::string("+a"));

        pullOut(links, *pty, true);
        QTRY_COMPARE(keys.events.size(), std::size_t{9});
        QCOMPARE(keys.events.back(), std::string("-a"));
        QCOMPARE(form.btConect->text(), QStringLiteral("Desconectar"));

        Pty again;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(links.link() + ": back; pad input resumes"));
        links.plug(again.path());
        QTRY_VERIFY(!form.porta->waitingForDevice());
        again.send("\xFD"); // B pressed
        QTRY_COMPARE(keys.events.size(), std::size_t{17});
        QCOMPARE(keys.events[9], std::string("-a"));
        QCOMPARE(keys.events[10], std::string("+b"));
        QCOMPARE(form.btConect->text(), QStringLiteral("Desconectar"));

        form.btConect->click();
        QCOMPARE(form.btConect->text(), QStringLiteral("Conectar"));
        QVERIFY(!form.porta->Connected());
    }
};

QTEST_MAIN(ReplugWindowTest)
#include "tst_ReplugWindow.moc"
