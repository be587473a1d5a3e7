// SPDX-License-Identifier: MIT
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start(std::string& error, int width, int height, const std::string& authFile)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Xvfb inherits the pipe's write end and, through -displayfd, writes the display number it
    // picked there, ended by a newline.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<const char*> argv = {"Xvfb",     "-displayfd",   fd.c_str(),  "-screen",
                                     "0",        screen.c_str(), "-nolisten", "tcp",
                                     "-noreset", "-nolock"};
    if (!authFile.empty()) {
        argv.push_back("-auth");
        argv.push_back(authFile.c_str());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child drops the read end so that only the parent reads; its standard output and error go
    // to /dev/null.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH and returns an error number instead of setting errno, hence
    // strerror(rc) below.
    const int rc =
        ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        pid_ = -1;
        error = std::string("cannot start Xvfb: ") + std::strerror(rc);
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Reads one byte at a time, waiting up to 10 s for each, until a newline, a timeout, end of
    // file or an error; "12\n" gives the number "12" and the display ":12".
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not report a display";
        // The spawned process is killed and reaped, so no server outlives a failed start.
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XvfbServer::stop()
{
    // pid_ is -1 before a start, after a failed spawn and after a stop, so a second stop,
    // including the destructor's, does nothing.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
