// A plain avr-gcc program (main.c) and its Makefile for the ATtiny85, built with make and
// flashed with a programmer, no IDE.
#include "output/sketches/Sketches.h"

namespace quavel {
namespace {

// The ATtiny85's Timer 1 runs from the 64 MHz PLL whatever the CPU's clock: an 8-bit PWM
// carrier of 250 kHz on OC1A (PB1). Timer 0 counts 8 bits, so its prescaler is the smallest at
// which one sample's count fits, chosen from F_CPU (the Makefile's) and the sound's rate.
constexpr std::string_view kTinyTimers = R"(#include <avr/interrupt.h>
#include <avr/io.h>

#include "NAME.h"

#define QUAVEL_SAMPLE_TICKS(div) ((F_CPU / (div) + QUAVEL_SKETCH_RATE / 2) / QUAVEL_SKETCH_RATE)
#if QUAVEL_SAMPLE_TICKS(1) <= 256
#define QUAVEL_SAMPLE_CLOCK _BV(CS00)
#define QUAVEL_SAMPLE_OCR (QUAVEL_SAMPLE_TICKS(1) - 1)
#elif QUAVEL_SAMPLE_TICKS(8) <= 256
#define QUAVEL_SAMPLE_CLOCK _BV(CS01)
#define QUAVEL_SAMPLE_OCR (QUAVEL_SAMPLE_TICKS(8) - 1)
#elif QUAVEL_SAMPLE_TICKS(64) <= 256
#define QUAVEL_SAMPLE_CLOCK (_BV(CS01) | _BV(CS00))
#define QUAVEL_SAMPLE_OCR (QUAVEL_SAMPLE_TICKS(64) - 1)
#elif QUAVEL_SAMPLE_TICKS(256) <= 256
#define QUAVEL_SAMPLE_CLOCK _BV(CS02)
#define QUAVEL_SAMPLE_OCR (QUAVEL_SAMPLE_TICKS(256) - 1)
#else
#define QUAVEL_SAMPLE_CLOCK (_BV(CS02) | _BV(CS00))
#define QUAVEL_SAMPLE_OCR (QUAVEL_SAMPLE_TICKS(1024) - 1)
#endif

static void quavel_start(void)
{
    DDRB |= _BV(PB1);
    PLLCSR = _BV(PLLE);
    while (!(PLLCSR & _BV(PLOCK))) {
    }
    PLLCSR |= _BV(PCKE);
    TCCR1 = _BV(PWM1A) | _BV(COM1A1) | _BV(CS10);  /* PWM on OC1A from the PLL, no prescaler */
    OCR1C = 255;
    OCR1A = 128;
    TCCR0A = _BV(WGM01);  /* CTC: one interrupt per sample, rounded */
    TCCR0B = QUAVEL_SAMPLE_CLOCK;
    OCR0A = QUAVEL_SAMPLE_OCR;
    TIMSK = _BV(OCIE0A);
}
)";

constexpr std::string_view kTinyPlayer = R"(/* Plays NAME.h once after reset on an ATtiny85: a small speaker through a resistor (or an
   amplifier) on PB1 (pin 6). Timer 1 makes a 250 kHz PWM carrier there from the 64 MHz PLL;
   Timer 0 interrupts NAME_RATE times a second and sets the next sample as the duty cycle. */
#define QUAVEL_SKETCH_RATE NAME_RATE
TIMERS
static NAME_state quavel_st;

ISR(TIMER0_COMPA_vect)
{
#ifdef NAME_LOOP_END
    NAME_loop(&quavel_st);
#endif
    OCR1A = NAME_next_u8(&quavel_st); /* after the last sample: 128, silence */
}

int main(void)
{
    NAME_begin(&quavel_st);
    quavel_start();
    sei();
    for (;;) {
    }
}
)";

constexpr std::string_view kTinyBank = R"(/* Plays the sounds of NAME.h on an ATtiny85, the next one at each press of a button from PB2
   (pin 7) to ground: a small speaker through a resistor (or an amplifier) on PB1 (pin 6).
   Timer 1 makes a 250 kHz PWM carrier there from the 64 MHz PLL; Timer 0 interrupts at the
   sounds' rate (all sounds of a bank share one) and sets the next sample as the duty cycle. */
#include <util/delay.h>

#define QUAVEL_SKETCH_RATE FIRST_RATE
TIMERS
static NAME_state quavel_st;
static volatile uint8_t quavel_playing;

ISR(TIMER0_COMPA_vect)
{
    OCR1A = quavel_playing ? NAME_next_u8(&quavel_st) : 128;
}

int main(void)
{
    uint8_t quavel_next = 0;
    PORTB |= _BV(PB2); /* the button's pull-up */
    quavel_start();
    sei();
    for (;;) {
        if (!(PINB & _BV(PB2))) {
            cli();
            NAME_begin(&quavel_st, quavel_next);
            quavel_playing = 1;
            sei();
            quavel_next = (uint8_t)((quavel_next + 1) % NAME_COUNT);
            _delay_ms(300); /* the button's bounce */
        }
    }
}
)";

constexpr std::string_view kTinyMakefile = R"(# Builds main.c for an ATtiny85: make writes main.hex. F_CPU is the clock the fuses choose:
# 8 MHz is the internal oscillator without the divide-by-8 fuse (low fuse 0xE2).
MCU = attiny85
F_CPU = 8000000
CFLAGS = -mmcu=$(MCU) -DF_CPU=$(F_CPU)UL -Os -std=c99 -Wall -Wextra -ffunction-sections -fdata-sections

main.hex: main.elf
	avr-objcopy -O ihex -R .eeprom main.elf main.hex

main.elf: main.c HEADER
	avr-gcc $(CFLAGS) -Wl,--gc-sections -o main.elf main.c
	avr-size main.elf

# With a USBasp programmer (the fuse too, once):
#	avrdude -c usbasp -p t85 -U lfuse:w:0xe2:m -U flash:w:main.hex:i

clean:
	rm -f main.elf main.hex

.PHONY: clean
)";

std::vector<CSketchFile> AvrCFiles(const CBoard&, const CSketchRequest& r)
{
    // The bank's rate is a value of its table, which the preprocessor cannot read: the first
    // sound's own constant is the same number.
    const std::string program = PutTokens(PutTokens(r.bBank ? kTinyBank : kTinyPlayer, {{"TIMERS", std::string(kTinyTimers)}}),
                                          {{"FIRST", r.strFirst}, {"NAME", r.strName}});
    return {{"main.c", program}, {"Makefile", PutTokens(kTinyMakefile, {{"HEADER", r.strName + ".h"}})}};
}

}  // namespace

const CSketchTemplate kAvrCSketch = {"avr-c", "main.c and a Makefile for the BOARDS", AvrCFiles};

}  // namespace quavel
