// SPDX-License-Identifier: MIT
#pragma once

#include "support/XvfbServer.h"

#include <QGuiApplication>
#include <QtTest>
#include <cstdio>
#include <string>
#include <sys/prctl.h>

// Runs a test of the real program on a private X server: the test's windows paint
// offscreen, the program's keys go to that server, whose name lands in display. The
// program's key guardian is orphaned when the program is killed; it comes to this
// process rather than to the machine's init, which may not reap it, so a test can see
// it end.
template <class Test>
int runOnPrivateXvfb(int argc, char* argv[], std::string& display, int width = 1024,
                     int height = 768)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    XvfbServer server;
    std::string why;
    if (!server.start(why, width, height)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    display = server.display();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
