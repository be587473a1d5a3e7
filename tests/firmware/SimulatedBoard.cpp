// SPDX-License-Identifier: MIT
#include "SimulatedBoard.h"

#include <avr_ioport.h>
#include <avr_uart.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sim_avr.h>
#include <sim_elf.h>

namespace {

// ATmega328P data-space addresses of the UART's registers and their bits.
constexpr unsigned ucsr0a = 0xc0, ucsr0b = 0xc1, ucsr0c = 0xc2, ubrr0l = 0xc4, ubrr0h = 0xc5;
constexpr int u2x0 = 1, txen0 = 3, ucsz02 = 2, ucsz00 = 1, usbs0 = 3, upm00 = 4;

// The CD4021B's output follows an edge within about 320 ns at 5 V; until 1 us after an
// edge the model shows the wrong level, so a firmware that reads sooner reads garbage.
constexpr std::uint64_t settleCycles = SimulatedBoard::hz / 1000000;

bool parsePin(const std::string& name, SimulatedBoard::Pin& pin)
{
    if (name.size() != 3 || name[0] != 'P' || name[2] < '0' || name[2] > '7')
        return false;
    pin.port = name[1];
    pin.bit = name[2] - '0';
    return true;
}

} // namespace

bool SimulatedBoard::readPins(const std::string& path, Pins& pins, std::string& error)
{
    std::ifstream readme(path);
    if (!readme) {
        error = "cannot read " + path;
        return false;
    }
    const std::regex line("^pins: latch=(P[BCD][0-7]) clock=(P[BCD][0-7]) data=(P[BCD][0-7])$");
    std::string text;
    while (std::getline(readme, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line))
            return parsePin(m[1], pins.latch) && parsePin(m[2], pins.clock) &&
                   parsePin(m[3], pins.data);
    }
    error = path + " has no 'pins: latch=P.. clock=P.. data=P..' line";
    return false;
}

void SimulatedBoard::FreeFirmware::operator()(elf_firmware_t* firmware) const
{
    for (std::uint32_t i = 0; i < firmware->symbolcount; ++i)
        std::free(firmware->symbol[i]);
    std::free(firmware->symbol);
    std::free(firmware->flash);
    std::free(firmware->eeprom);
    std::free(firmware->fuse);
    std::free(firmware->lockbits);
    delete firmware;
}

SimulatedBoard::SimulatedBoard(const std::string& elf, const Pins& pins)
    : firmware_(new elf_firmware_t{})
{
    if (elf_read_firmware(elf.c_str(), firmware_.get()) != 0) {
        error_ = "cannot load " + elf;
        return;
    }
    avr_t* avr = avr_make_mcu_by_name("atmega328p");
    if (!avr) {
        error_ = "simavr has no atmega328p";
        return;
    }
    avr_init(avr);
    avr->log = LOG_ERROR;
    avr->frequency = hz;
    avr_load_firmware(avr, firmware_.get());
    avr_ = avr;

    // No console echo of the bytes, and no host sleep while the firmware polls the UART.
    std::uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    for (avr_io_t* io = avr->io_port; io; io = io->next) {
        if (std::strcmp(io->kind, "uart") == 0 && reinterpret_cast<avr_uart_t*>(io)->name == '0')
            uart_ = reinterpret_cast<avr_uart_t*>(io);
    }
    // simavr turns the transmitter on at reset; the chip does not, so a firmware that
    // forgot to would send nothing there.
    avr->data[ucsr0b] &= ~(1 << txen0);

    const auto pinIrq = [avr](const Pin& pin) {
        return avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(pin.port), pin.bit);
    };
    avr_irq_register_notify(pinIrq(pins.latch), pinChanged, this);
    avr_irq_register_notify(pinIrq(pins.clock), pinChanged, this);
    latchIrq_ = pinIrq(pins.latch);
    dataIrq_ = pinIrq(pins.data);
    dataPin_ = pins.data;
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            byteWritten, this);
    showBit(true);
}

SimulatedBoard::~SimulatedBoard()
{
    if (avr_)
        avr_terminate(avr_);
}

std::uint64_t SimulatedBoard::cycle() const
{
    return avr_->cycle;
}

bool SimulatedBoard::runUntil(std::uint64_t cycle)
{
    while (avr_->cycle < cycle) {
        useChipFrameTime();
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed) {
            error_ = "the firmware stopped";
            return false;
        }
    }
    return true;
}

std::uint8_t SimulatedBoard::reg(unsigned address) const
{
    return avr_->data[address];
}

bool SimulatedBoard::transmitterEnabled() const
{
    return reg(ucsr0b) & (1 << txen0);
}

int SimulatedBoard::dataBits() const
{
    const int size = ((reg(ucsr0b) >> ucsz02) & 1) << 2 | ((reg(ucsr0c) >> ucsz00) & 3);
    return size <= 3 ? 5 + size : 9;
}

std::string SimulatedBoard::frameFormat() const
{
    static const char parity[] = {'N', '?', 'E', 'O'};
    return std::to_string(dataBits()) + parity[(reg(ucsr0c) >> upm00) & 3] +
           std::to_string(stopBits());
}

int SimulatedBoard::stopBits() const
{
    return 1 + ((reg(ucsr0c) >> usbs0) & 1);
}

int SimulatedBoard::frameBits() const
{
    const bool parity = (reg(ucsr0c) >> upm00) & 3;
    return 1 + dataBits() + (parity ? 1 : 0) + stopBits();
}

std::uint64_t SimulatedBoard::bitCycles() const
{
    const unsigned ubrr = (reg(ubrr0h) & 0x0f) << 8 | reg(ubrr0l);
    return ((reg(ucsr0a) >> u2x0) & 1 ? 8 : 16) * static_cast<std::uint64_t>(ubrr + 1);
}

// simavr's UART counts a parity bit in every frame, parity or not, and raises the
// transmit-complete flag that much later than the chip does: it is given the chip's
// frame time, worked out from the firmware's own settings.
void SimulatedBoard::useChipFrameTime()
{
    if (uart_)
        uart_->cycles_per_byte = frameCycles();
}

void SimulatedBoard::pinChanged(avr_irq_t* irq, std::uint32_t value, void* param)
{
    auto* self = static_cast<SimulatedBoard*>(param);
    self->edge(irq == self->latchIrq_, value & 1);
}

void SimulatedBoard::edge(bool latch, bool level)
{
    bool& was = latch ? latchHigh_ : clockHigh_;
    const bool rising = level && !was;
    was = level;
    if (!rising)
        return;
    if (latch) {
        // Parallel load: the first button is on the output at once.
        loaded_ = buttons_;
        shifted_ = 0;
    } else if (!latchHigh_) {
        ++shifted_; // the pad ties the serial input low: zeros follow the eighth bit
    } else {
        return; // the clock does nothing while the latch loads
    }
    settledBit_ = shifted_ < 8 && ((loaded_ >> shifted_) & 1);
    showBit(!settledBit_);
    avr_cycle_timer_register(avr_, settleCycles, dataSettled, this);
}

std::uint64_t SimulatedBoard::dataSettled(avr_t*, std::uint64_t, void* param)
{
    auto* self = static_cast<SimulatedBoard*>(param);
    self->showBit(self->settledBit_);
    return 0;
}

// The 4021 drives the data line over the firmware's pull-up: simavr, which raises a
// pulled-up input to 1 on every write to its port, is told so.
void SimulatedBoard::showBit(bool value)
{
    avr_ioport_external_t drive{};
    drive.name = static_cast<unsigned>(dataPin_.port);
    drive.mask = 1u << dataPin_.bit;
    drive.value = (value ? 1u : 0u) << dataPin_.bit;
    avr_ioctl(avr_, AVR_IOCTL_IOPORT_SET_EXTERNAL(dataPin_.port), &drive);
    avr_raise_irq(dataIrq_, value ? 1 : 0);
}

void SimulatedBoard::byteWritten(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<SimulatedBoard*>(param);
    if (self->receive_)
        self->receive_({static_cast<std::uint8_t>(value), self->avr_->cycle});
}
