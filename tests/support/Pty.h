// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string>

// A pseudo-terminal standing in for a serial line: the test holds the far end
// (master) and the program opens the device end by its path.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    const QString& path() const { return path_; }

    // Bytes in one write, as a device sending them together.
    void send(const std::string& bytes) const;
    // Unplugs the far end: the device end hangs up.
    void unplug();
    // Puts the line into the state a careless earlier program might leave: cooked,
    // echoing, 1200 baud 7E2 with both flow controls and VMIN 1.
    void makeHostile() const;

private:
    int master_ = -1;
    QString path_;
};
