// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

// A failure of the serial port service: the text names what failed, the code is
// the operating system's errno. The message is what users see; the hint, when there
// is one, says what they can do about it.
class EComPort : public std::runtime_error
{
public:
    EComPort(const std::string& text, int code, std::string hint = {})
        : std::runtime_error(text + " (win error code: " + std::to_string(code) + ")"), text_(text),
          hint_(std::move(hint)), code_(code)
    {
    }

    const std::string& text() const { return text_; }
    const std::string& hint() const { return hint_; }
    int winCode() const { return code_; }

private:
    std::string text_;
    std::string hint_;
    int code_;
};
