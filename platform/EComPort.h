#pragma once

#include <stdexcept>
#include <string>

// A failure of the serial port service: the text names the failed step, the code is
// the operating system's errno. The message is what users see.
class EComPort : public std::runtime_error
{
public:
    EComPort(const std::string& text, int code)
        : std::runtime_error(text + " (win error code: " + std::to_string(code) + ")"), text_(text),
          code_(code)
    {
    }

    const std::string& text() const { return text_; }
    int winCode() const { return code_; }

private:
    std::string text_;
    int code_;
};
