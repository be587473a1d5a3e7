#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The script a user would write instead of Kestrafin: read the pad's port and send
the eight XTest key events for the first byte of every batch. Benchmark baseline."""
import sys

import serial
from Xlib import X, XK, display
from Xlib.ext import xtest

BUTTONS = [(0x01, "a"), (0x02, "b"), (0x04, "s"), (0x08, "t"),
           (0x10, "u"), (0x20, "d"), (0x40, "l"), (0x80, "r")]


def main():
    port = serial.Serial(sys.argv[1], 9600, timeout=None)
    x = display.Display()
    keys = [(mask, x.keysym_to_keycode(XK.string_to_keysym(letter)))
            for mask, letter in BUTTONS]
    print("ready", flush=True)
    while True:
        batch = port.read(max(1, port.in_waiting))
        if not batch:
            break
        sample = batch[0]
        for mask, code in keys:
            xtest.fake_input(x, X.KeyRelease if sample & mask else X.KeyPress, code)
            x.flush()


if __name__ == "__main__":
    main()
