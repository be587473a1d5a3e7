// SPDX-License-Identifier: MIT
#include "app/Unit1.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "serial/TComPort.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QDir>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)
                                .size());
}

int threads()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::NoDotAndDotDot | QDir::Dirs)
                                .size());
}

} // namespace

class ChurnTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Connecting and disconnecting through the button while the pad streams: nothing
    // leaks, nothing deadlocks, every caption tells the truth.
    void thousandCyclesWhileBytesStream()
    {
        RecordingKeyboard keys;
        Pty pty;
        TForm1 form(keys.mapper);
        form.porta->SetPort(pty.path());
        form.show();

        std::atomic<bool> stop{false};
        std::thread writer([&] {
            const std::string samples("\xFE\xFF\x00\xEE", 4);
            while (!stop) {
                pty.send(samples);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

        QCoreApplication::processEvents();
        const int fdsBefore = openDescriptors();
        const int threadsBefore = threads() - 1; // the writer
        for (int cycle = 0; cycle < 1000; ++cycle) {
            form.btConectClick();
            QCOMPARE(form.btConect->text(), QStringLiteral("Desconectar"));
            QVERIFY(form.porta->Connected());
            if (cycle % 10 == 0)
                QCoreApplication::processEvents(); // let samples through now and then
            form.btConectClick();
            QCOMPARE(form.btConect->text(), QStringLiteral("Conectar"));
            QVERIFY(!form.porta->Connected());
            QCOMPARE(keys.heldLetters(), std::uint8_t{0});
        }
        stop = true;
        writer.join();
        QCoreApplication::processEvents();
        QCOMPARE(openDescriptors(), fdsBefore);
        // A joined thread can still be listed for a moment while the kernel reaps it.
        QTRY_COMPARE(threads(), threadsBefore);
        QVERIFY(!keys.events.empty()); // samples did arrive between the clicks
    }
};

QTEST_MAIN(ChurnTest)
#include "tst_Churn.moc"
