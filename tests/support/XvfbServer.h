// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <sys/types.h>

// A private X server for one test process: Xvfb picks a free display itself and
// tells us which, so tests never fight over a fixed number.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server; on failure returns false and fills error. With authFile (an
    // Xauthority file), only clients that present one of its cookies are let in.
    bool start(std::string& error, int width = 1024, int height = 768,
               const std::string& authFile = {});
    const std::string& display() const { return display_; }
    // The server's process, whose CPU shows what serving its clients costs.
    pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_ = -1;
    std::string display_;
};
