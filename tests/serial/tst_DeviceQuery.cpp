// SPDX-License-Identifier: MIT
#include "serial/DeviceQuery.h"
#include "support/StrictWarnings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// Lets a data row carry an optional file type, where an empty optional stands for nothing at the
// path.
Q_DECLARE_METATYPE(std::optional<mode_t>)

class DeviceQueryTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void fileType_data()
    {
        QTest::addColumn<QString>("make"); // what the test puts at the path
        QTest::addColumn<std::optional<mode_t>>("expected");
        QTest::newRow("plain file") << "file" << std::optional<mode_t>(S_IFREG);
        QTest::newRow("named pipe") << "fifo" << std::optional<mode_t>(S_IFIFO);
        // The path is a symbolic link to a named pipe and the expected type is the pipe's, so
        // deviceFileType reports what the link points to rather than the link itself.
        QTest::newRow("link to a named pipe") << "link" << std::optional<mode_t>(S_IFIFO);
        QTest::newRow("nothing there") << "" << std::optional<mode_t>();
    }

    void fileType()
    {
        QFETCH(QString, make);
        QFETCH(std::optional<mode_t>, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("port");
        // Only the "link" case creates this pipe, beside "port" in the same directory, so the link
        // points at a sibling.
        const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
        if (make == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (make == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (make == "link") {
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            QVERIFY(QFile::link(dir.filePath("fifo"), path));
        }
        QCOMPARE(deviceFileType(path), expected);
    }

    void groupOfTheDeviceFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("port");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The expected group is read from the same file through QFileInfo, so the check holds
        // whatever group the temporary file was given.
        QCOMPARE(deviceGroupName(path), std::optional<QString>(QFileInfo(path).group()));
        QCOMPARE(deviceGroupName(dir.filePath("missing")), std::optional<QString>());
    }

    void nobodyHoldsAMissingDevice()
    {
        QTemporaryDir dir;
        // A path with nothing at it yields a false holder rather than an error or a warning.
        QVERIFY(!findPortHolder(dir.filePath("missing")));
    }
};

QTEST_GUILESS_MAIN(DeviceQueryTest)
#include "tst_DeviceQuery.moc"
