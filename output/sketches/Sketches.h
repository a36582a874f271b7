// The sketch templates a board's row names (output/Boards.cpp), one file each.
#pragma once

#include "output/Sketch.h"

namespace quavel {

// FOLDER.ino for the Arduino IDE: PWM on the row's pin (OC2A) by Timer 2, Timer 1 the sample clock.
extern const CSketchTemplate kArduinoSketch;
// main.c and a Makefile for avr-gcc: Timer 1's PWM from the PLL on PB1, Timer 0 the sample clock.
extern const CSketchTemplate kAvrCSketch;

}  // namespace quavel
