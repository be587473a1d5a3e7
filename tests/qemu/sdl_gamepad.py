#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads the first game controller through Debian's libSDL2, as an SDL game would, and
# prints its name once, then the buttons held each time they change. Runs until
# killed. Exits 77 when libSDL2 is not installed.
import ctypes
import sys
import time

try:
    sdl = ctypes.CDLL("libSDL2-2.0.so.0")
except OSError:
    print("no libSDL2-2.0.so.0", flush=True)
    sys.exit(77)

SDL_INIT_GAMECONTROLLER = 0x2000
BUTTONS = {0: "a", 1: "b", 4: "back", 6: "start", 11: "up", 12: "down", 13: "left", 14: "right"}
sdl.SDL_GameControllerOpen.restype = ctypes.c_void_p
sdl.SDL_GameControllerName.restype = ctypes.c_char_p
sdl.SDL_GameControllerName.argtypes = [ctypes.c_void_p]
sdl.SDL_GameControllerGetButton.argtypes = [ctypes.c_void_p, ctypes.c_int]
sdl.SDL_GetError.restype = ctypes.c_char_p

if sdl.SDL_Init(SDL_INIT_GAMECONTROLLER) != 0:
    print("SDL_Init failed:", sdl.SDL_GetError().decode(), flush=True)
    sys.exit(1)
deadline = time.monotonic() + 30
while sdl.SDL_NumJoysticks() < 1:
    if time.monotonic() > deadline:
        print("no joystick", flush=True)
        sys.exit(1)
    sdl.SDL_PumpEvents()
    time.sleep(0.05)
if not sdl.SDL_IsGameController(0):
    print("not a game controller", flush=True)
    sys.exit(1)
controller = sdl.SDL_GameControllerOpen(0)
print("controller", sdl.SDL_GameControllerName(controller).decode(), flush=True)
last = None
while True:
    sdl.SDL_GameControllerUpdate()
    held = [name for button, name in BUTTONS.items()
            if sdl.SDL_GameControllerGetButton(controller, button)]
    if held != last:
        print("held", " ".join(held) or "nothing", flush=True)
        last = held
    time.sleep(0.01)
