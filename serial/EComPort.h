// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// A failure of the serial port service: the text names what failed, the code is
// the operating system's errno. The message is what users see; what they can do about
// it is the setup layer's to say, from the code and, for a port that refused to
// open, the device path.
class EComPort : public std::runtime_error
{
public:
    EComPort(const std::string& text, int code, QString refusedPath = {})
        : std::runtime_error(text + " (win error code: " + std::to_string(code) + ")"), text_(text),
          refusedPath_(std::move(refusedPath)), code_(code)
    {
    }

    const std::string& text() const { return text_; }
    // The device that could not be opened; empty when opening is not what failed.
    const QString& refusedPath() const { return refusedPath_; }
    int winCode() const { return code_; }

private:
    std::string text_;
    QString refusedPath_;
    int code_;
};
