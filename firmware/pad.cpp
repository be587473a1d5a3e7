// SPDX-License-Identifier: MIT
// A NES pad on an ATmega328P at 16 MHz (Arduino Uno, Nano): reads the pad's 4021 shift
// register and writes its state as one byte per sample at 9600 baud 8N1, bit n for
// button n in the order A, B, Select, Start, Up, Down, Left, Right, 0 when pressed.
// The pad pulls a pressed button's input low, so the data line reads 0 for a pressed
// button and the bits go out as they were read.
#include <avr/io.h>
#include <stdint.h>
#include <util/delay.h>

namespace {

// Arduino pins 2, 3 and 4: clear of the UART (PD0, PD1) and on one port, so that a
// single register read or write serves all three.
const uint8_t latchPin = 1 << PD2;
const uint8_t clockPin = 1 << PD3;
const uint8_t dataPin = 1 << PD4;

// 16 MHz / (16 * (103 + 1)) = 9615 baud, 0.16 % above 9600.
const uint16_t ubrr9600 = 103;

// The CD4021B's output follows an edge only after up to about 320 ns at 5 V, more on a
// long cable: every read waits this long after the last edge.
inline void settle()
{
    _delay_us(1);
}

void setUp()
{
    DDRD = latchPin | clockPin;
    // The pull-up makes a board without a pad read "nothing pressed".
    PORTD = dataPin;
    // A bootloader may leave the UART in its own state: every bit is set here. Writing
    // TXC0 clears it, and U2X0 stays off.
    UCSR0A = 1 << TXC0;
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00);
    UBRR0H = ubrr9600 >> 8;
    UBRR0L = ubrr9600 & 0xff;
    UCSR0B = 1 << TXEN0;
}

uint8_t readPad()
{
    // While the latch is high the register loads all eight buttons, and A is on the data
    // line; each rising clock edge then shifts the next button out.
    PORTD |= latchPin;
    settle();
    PORTD &= ~latchPin;
    settle();
    uint8_t state = 0;
    for (uint8_t bit = 0; bit < 8; ++bit) {
        if (PIND & dataPin)
            state |= static_cast<uint8_t>(1 << bit);
        if (bit == 7)
            break;
        PORTD |= clockPin;
        settle();
        PORTD &= ~clockPin;
        settle();
    }
    return state;
}

} // namespace

int main()
{
    setUp();
    for (;;) {
        UDR0 = readPad();
        // The next sample is read only as this byte's stop bit ends, so a byte on the line
        // is never a whole frame older than its sample; the reading takes about 25 us,
        // which leaves the line at some 940 bytes a second.
        loop_until_bit_is_set(UCSR0A, TXC0);
        UCSR0A = 1 << TXC0;
    }
}
