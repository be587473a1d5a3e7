// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct avr_t;
struct avr_irq_t;
struct avr_uart_t;
struct elf_firmware_t;

// The pad firmware running in simavr on an ATmega328P at 16 MHz, with a NES pad's 4021
// shift register on the pins the firmware's README names. Everything is counted in
// simulated clock cycles, which do not depend on how busy the machine is.
class SimulatedBoard
{
public:
    static constexpr std::uint64_t hz = 16000000;

    struct Pin
    {
        char port = 0; // 'B', 'C' or 'D'
        int bit = -1;
    };
    struct Pins
    {
        Pin latch, clock, data;
    };
    // The "pins: latch=PD2 clock=PD3 data=PD4" line of the README at path.
    static bool readPins(const std::string& path, Pins& pins, std::string& error);

    // A byte as the firmware handed it to the UART, at the cycle it wrote UDR0.
    struct Byte
    {
        std::uint8_t value;
        std::uint64_t cycle;
    };

    SimulatedBoard(const std::string& elf, const Pins& pins);
    ~SimulatedBoard();
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    bool ok() const { return avr_ != nullptr; }
    const std::string& error() const { return error_; }

    // The buttons the pad holds, bit n for button n, 0 pressed; the next latch loads it.
    // Any thread may set it.
    void setButtons(std::uint8_t state) { buttons_ = state; }
    void onByte(std::function<void(const Byte&)> receive) { receive_ = std::move(receive); }

    // Runs the firmware until the simulated clock reaches cycle; false if it stopped.
    bool runUntil(std::uint64_t cycle);
    std::uint64_t cycle() const;

    // The UART as the firmware set it up, read from its registers the way the datasheet
    // defines them: whether it enabled the transmitter, the frame ("8N1"), its length in
    // bits and the clock cycles one bit lasts.
    bool transmitterEnabled() const;
    std::string frameFormat() const;
    int frameBits() const;
    std::uint64_t bitCycles() const;
    std::uint64_t frameCycles() const { return frameBits() * bitCycles(); }

private:
    static void pinChanged(avr_irq_t* irq, std::uint32_t value, void* param);
    static void byteWritten(avr_irq_t* irq, std::uint32_t value, void* param);
    static std::uint64_t dataSettled(avr_t* avr, std::uint64_t when, void* param);
    void edge(bool latch, bool level);
    void showBit(bool value);
    std::uint8_t reg(unsigned address) const;
    int dataBits() const;
    int stopBits() const;
    void useChipFrameTime();

    // The loaded ELF's buffers, which the simulator may point into until it ends.
    struct FreeFirmware
    {
        void operator()(elf_firmware_t* firmware) const;
    };
    std::unique_ptr<elf_firmware_t, FreeFirmware> firmware_;
    avr_t* avr_ = nullptr;
    avr_uart_t* uart_ = nullptr;
    avr_irq_t* latchIrq_ = nullptr;
    avr_irq_t* dataIrq_ = nullptr;
    Pin dataPin_;
    std::string error_;
    std::atomic<std::uint8_t> buttons_{0xff};
    std::function<void(const Byte&)> receive_;
    // The 4021: what the latch loaded, how many bits were shifted out since, the levels
    // of its two inputs, and the level its output settles to.
    std::uint8_t loaded_ = 0xff;
    int shifted_ = 0;
    bool latchHigh_ = false, clockHigh_ = false;
    bool settledBit_ = true;
};
