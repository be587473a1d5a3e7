// SPDX-License-Identifier: MIT
#pragma once

// A launcher may start the program with standard input, output or error closed. The
// next descriptor opened would then take that number: the X connection on 2 gets
// every warning written into it and breaks. Puts /dev/null on each closed one. Call
// it first thing in main, before anything opens a file.
void openClosedStandardStreams();
