/* The few Arduino core names the README's sketches use, so that they compile with avr-gcc
 * without the Arduino core. Declarations only: the sketches are compiled, not linked. */
#ifndef QUAVEL_STUB_ARDUINO_H
#define QUAVEL_STUB_ARDUINO_H
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>

#define INPUT 0x0
#define OUTPUT 0x1
#define INPUT_PULLUP 0x2
#define LOW 0x0
#define HIGH 0x1
#define interrupts() sei()
#define noInterrupts() cli()

void pinMode(uint8_t pin, uint8_t mode);
int digitalRead(uint8_t pin);
void digitalWrite(uint8_t pin, uint8_t value);
void delay(unsigned long ms);
#endif
