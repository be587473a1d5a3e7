// SPDX-License-Identifier: MIT
#pragma once

#include "pad/PointerSink.h"

#include <array>
#include <memory>
#include <string>

class UinputDevice;

// A mouse in the kernel, "Kestrafin mouse": relative motion, the wheel and three
// buttons, no keys. A device of its own, made only when a map has pointer words.
class UinputMouse final : public PointerSink
{
public:
    static constexpr const char* kDeviceName = "Kestrafin mouse";
    static constexpr unsigned kVendor = 0x4b46; // "KF", as the gamepad
    static constexpr unsigned kProduct = 0x0002;

    // Returns nullptr and fills error with what is missing and how to fix it.
    static std::unique_ptr<UinputMouse> open(const char* uinputPath, std::string& error);
    // Lets go of every button first; the kernel's end of the device covers a crash.
    ~UinputMouse() override;

    UinputMouse(const UinputMouse&) = delete;
    UinputMouse& operator=(const UinputMouse&) = delete;

    void move(int dx, int dy) override;
    void button(MouseButton button, bool down) override;
    void wheel(int notches) override;
    // One SYN_REPORT for what was written since the last; nothing when nothing was.
    void flush() override;

    std::string eventNode() const;

private:
    explicit UinputMouse(std::unique_ptr<UinputDevice> device);

    std::unique_ptr<UinputDevice> device_;
    std::array<bool, 3> held_{};
    bool pending_ = false;
};
