#include "output/Sketch.h"

#include <string_view>
#include <utility>

namespace quavel {
namespace {

// The text with each token put as its value. No template holds a token but where it is meant.
std::string Put(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values)
{
    std::string out(text);
    for (const auto& [token, value] : values)
        for (std::size_t at = 0; (at = out.find(token, at)) != std::string::npos; at += value.size())
            out.replace(at, token.size(), value);
    return out;
}

// Timer 2's fast PWM on OC2A (pin 11 on the ATmega328P, pin 10 on the ATmega2560) carries the
// samples at 62.5 kHz; Timer 1 (16 bits: a whole sample's count at any rate from 245 Hz at
// 16 MHz) interrupts once per sample.
constexpr std::string_view kArduinoPlayer = R"(// Plays NAME.h once after reset on an Arduino BOARD: a small speaker through a resistor (or an
// amplifier) on pin PIN. Timer 2 makes a 62.5 kHz PWM carrier on pin PIN; Timer 1 interrupts
// NAME_RATE times a second and sets the next sample as the duty cycle.
#include "NAME.h"

NAME_state st;

ISR(TIMER1_COMPA_vect)
{
#ifdef NAME_LOOP_END
  NAME_loop(&st);
#endif
  OCR2A = NAME_next_u8(&st);  // after the last sample: 128, silence
}

void setup()
{
  pinMode(PIN, OUTPUT);
  TCCR2A = _BV(COM2A1) | _BV(WGM21) | _BV(WGM20);  // fast PWM on OC2A (pin PIN)
  TCCR2B = _BV(CS20);                               // no prescaler: 16 MHz / 256
  OCR2A = 128;
  NAME_begin(&st);
  TCCR1A = 0;
  TCCR1B = _BV(WGM12) | _BV(CS10);                  // CTC, no prescaler
  OCR1A = (F_CPU + NAME_RATE / 2) / NAME_RATE - 1;  // one interrupt per sample, rounded
  TIMSK1 = _BV(OCIE1A);
}

void loop()
{
  // Plays once after reset; NAME_begin(&st) (with interrupts off) plays it again.
}
)";

constexpr std::string_view kArduinoBank = R"(// Plays the sounds of NAME.h on an Arduino BOARD, the next one at each press of a button from
// pin 2 to ground: a small speaker through a resistor (or an amplifier) on pin PIN. Timer 2
// makes a 62.5 kHz PWM carrier on pin PIN; Timer 1 interrupts at the sounds' rate and sets the
// next sample as the duty cycle.
#include "NAME.h"

NAME_state st;
volatile bool playing = false;

ISR(TIMER1_COMPA_vect)
{
  OCR2A = playing ? NAME_next_u8(&st) : 128;
}

void setup()
{
  pinMode(2, INPUT_PULLUP);
  pinMode(PIN, OUTPUT);
  TCCR2A = _BV(COM2A1) | _BV(WGM21) | _BV(WGM20);  // fast PWM on OC2A (pin PIN)
  TCCR2B = _BV(CS20);                               // no prescaler: 16 MHz / 256
  OCR2A = 128;
  TCCR1A = 0;
  TCCR1B = _BV(WGM12) | _BV(CS10);                  // CTC, no prescaler
  // All sounds of a bank share one rate.
  OCR1A = (F_CPU + NAME_sounds[0].rate / 2) / NAME_sounds[0].rate - 1;
  TIMSK1 = _BV(OCIE1A);
}

void loop()
{
  static uint8_t next = 0;
  if (digitalRead(2) == LOW) {
    noInterrupts();
    NAME_begin(&st, next);
    playing = true;
    interrupts();
    next = (next + 1) % NAME_COUNT;
    delay(300);  // the button's bounce
  }
}
)";

// The ATtiny85's Timer 1 runs from the 64 MHz PLL whatever the CPU's clock: an 8-bit PWM
// carrier of 250 kHz on OC1A (PB1). Timer 0 counts 8 bits, so its prescaler is the smallest at
// which one sample's count fits, chosen from F_CPU (the Makefile's) and the sound's rate.
constexpr std::string_view kTinyTimers = R"(#include <avr/interrupt.h>
#include <avr/io.h>

#include "NAME.h"

#define SAMPLE_TICKS(div) ((F_CPU / (div) + RATE / 2) / RATE)
#if SAMPLE_TICKS(1) <= 256
#define SAMPLE_CLOCK _BV(CS00)
#define SAMPLE_OCR (SAMPLE_TICKS(1) - 1)
#elif SAMPLE_TICKS(8) <= 256
#define SAMPLE_CLOCK _BV(CS01)
#define SAMPLE_OCR (SAMPLE_TICKS(8) - 1)
#elif SAMPLE_TICKS(64) <= 256
#define SAMPLE_CLOCK (_BV(CS01) | _BV(CS00))
#define SAMPLE_OCR (SAMPLE_TICKS(64) - 1)
#elif SAMPLE_TICKS(256) <= 256
#define SAMPLE_CLOCK _BV(CS02)
#define SAMPLE_OCR (SAMPLE_TICKS(256) - 1)
#else
#define SAMPLE_CLOCK (_BV(CS02) | _BV(CS00))
#define SAMPLE_OCR (SAMPLE_TICKS(1024) - 1)
#endif

static void start(void)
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
    TCCR0B = SAMPLE_CLOCK;
    OCR0A = SAMPLE_OCR;
    TIMSK = _BV(OCIE0A);
}
)";

constexpr std::string_view kTinyPlayer = R"(/* Plays NAME.h once after reset on an ATtiny85: a small speaker through a resistor (or an
   amplifier) on PB1 (pin 6). Timer 1 makes a 250 kHz PWM carrier there from the 64 MHz PLL;
   Timer 0 interrupts NAME_RATE times a second and sets the next sample as the duty cycle. */
#define RATE NAME_RATE
TIMERS
static NAME_state st;

ISR(TIMER0_COMPA_vect)
{
#ifdef NAME_LOOP_END
    NAME_loop(&st);
#endif
    OCR1A = NAME_next_u8(&st); /* after the last sample: 128, silence */
}

int main(void)
{
    NAME_begin(&st);
    start();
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

#define RATE FIRST_RATE
TIMERS
static NAME_state st;
static volatile uint8_t playing;

ISR(TIMER0_COMPA_vect)
{
    OCR1A = playing ? NAME_next_u8(&st) : 128;
}

int main(void)
{
    uint8_t next = 0;
    PORTB |= _BV(PB2); /* the button's pull-up */
    start();
    sei();
    for (;;) {
        if (!(PINB & _BV(PB2))) {
            cli();
            NAME_begin(&st, next);
            playing = 1;
            sei();
            next = (uint8_t)((next + 1) % NAME_COUNT);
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

struct CSketchBoard {
    const char* pszOption;
    const char* pszName;  // as the sketch's comment says it
    const char* pszPin;   // OC2A's Arduino pin; null: not an Arduino board
};

constexpr CSketchBoard kSketchBoards[] = {
    // The cores' variants: OC2A is PB3, pin 11, on the ATmega328P ("standard"), PB4, pin 10, on
    // the ATmega2560 ("mega").
    {"uno", "Uno", "11"},
    {"nano", "Nano", "11"},
    {"mega2560", "Mega 2560", "10"},
    {"attiny85", "ATtiny85", nullptr},
};

const CSketchBoard* FindSketchBoard(const std::string& option)
{
    for (const CSketchBoard& b : kSketchBoards)
        if (option == b.pszOption)
            return &b;
    return nullptr;
}

}  // namespace

bool SketchBoard(const std::string& option)
{
    return FindSketchBoard(option) != nullptr;
}

std::string SketchBoardNames()
{
    return "uno, nano, mega2560 or attiny85";
}

bool SketchFolderName(const std::string& folder)
{
    const auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (folder.empty() || folder.size() > 63 || !plain(folder[0]))
        return false;
    for (char c : folder)
        if (!plain(c) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

std::vector<CSketchFile> SketchFiles(const std::string& board, const std::string& folder, const std::string& name,
                                     bool bank, const std::string& first)
{
    const CSketchBoard* b = FindSketchBoard(board);
    if (!b)
        return {};
    if (b->pszPin)
        return {{folder + ".ino", Put(bank ? kArduinoBank : kArduinoPlayer, {{"NAME", name}, {"BOARD", b->pszName}, {"PIN", b->pszPin}})}};
    // The bank's rate is a value of its table, which the preprocessor cannot read: the first
    // sound's own constant is the same number.
    const std::string program =
        Put(Put(bank ? kTinyBank : kTinyPlayer, {{"TIMERS", std::string(kTinyTimers)}}), {{"FIRST", first}, {"NAME", name}});
    return {{"main.c", program}, {"Makefile", Put(kTinyMakefile, {{"HEADER", name + ".h"}})}};
}

}  // namespace quavel
