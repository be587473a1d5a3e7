// SPDX-License-Identifier: MIT
#pragma once

#include "support/XvfbServer.h"

#include <QGuiApplication>
#include <QtTest>
#include <cstdio>
#include <string>
#include <sys/prctl.h>

// Starts a private X server for a test, whose name lands in display: the keys a test
// sends go to it, and its own windows paint offscreen unless it asks for xcb. The key
// guardian of a program the test runs is orphaned when the program is killed; it comes
// to this process rather than to the machine's init, which may not reap it, so a test
// can see it end. False, said on standard error, when the server cannot start.
inline bool startPrivateXvfb(XvfbServer& server, std::string& display, int width = 1024,
                             int height = 768)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string why;
    if (!server.start(why, width, height)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    display = server.display();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// The whole main of such a test, for one that needs nothing else on the server.
template <class Test>
int runOnPrivateXvfb(int argc, char* argv[], std::string& display, int width = 1024,
                     int height = 768)
{
    XvfbServer server;
    if (!startPrivateXvfb(server, display, width, height))
        return 1;
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
