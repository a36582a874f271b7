// The Arduino sketch (FOLDER.ino, which the Arduino IDE opens from a folder of that name) for an
// AVR board of the Arduino core: the board's row gives its name and the pin OC2A is on.
#include "output/sketches/Sketches.h"

#include "output/Boards.h"

namespace quavel {
namespace {

// Timer 2's fast PWM on OC2A (the row's pin: the core's variant maps the port pin) carries the
// samples at 62.5 kHz; Timer 1 (16 bits: a whole sample's count at any rate from 245 Hz at
// 16 MHz) interrupts once per sample.
constexpr std::string_view kArduinoPlayer = R"(// Plays NAME.h once after reset on an Arduino BOARD: a small speaker through a resistor (or an
// amplifier) on pin PIN. Timer 2 makes a 62.5 kHz PWM carrier on pin PIN; Timer 1 interrupts
// NAME_RATE times a second and sets the next sample as the duty cycle.
#include "NAME.h"

NAME_state quavel_st;

ISR(TIMER1_COMPA_vect)
{
#ifdef NAME_LOOP_END
  NAME_loop(&quavel_st);
#endif
  OCR2A = NAME_next_u8(&quavel_st);  // after the last sample: 128, silence
}

void setup()
{
  pinMode(PIN, OUTPUT);
  TCCR2A = _BV(COM2A1) | _BV(WGM21) | _BV(WGM20);  // fast PWM on OC2A (pin PIN)
  TCCR2B = _BV(CS20);                               // no prescaler: 16 MHz / 256
  OCR2A = 128;
  NAME_begin(&quavel_st);
  TCCR1A = 0;
  TCCR1B = _BV(WGM12) | _BV(CS10);                  // CTC, no prescaler
  OCR1A = (F_CPU + NAME_RATE / 2) / NAME_RATE - 1;  // one interrupt per sample, rounded
  TIMSK1 = _BV(OCIE1A);
}

void loop()
{
  // Plays once after reset; NAME_begin(&quavel_st) (with interrupts off) plays it again.
}
)";

constexpr std::string_view kArduinoBank = R"(// Plays the sounds of NAME.h on an Arduino BOARD, the next one at each press of a button from
// pin 2 to ground: a small speaker through a resistor (or an amplifier) on pin PIN. Timer 2
// makes a 62.5 kHz PWM carrier on pin PIN; Timer 1 interrupts at the sounds' rate and sets the
// next sample as the duty cycle.
#include "NAME.h"

NAME_state quavel_st;
volatile bool quavel_playing = false;

ISR(TIMER1_COMPA_vect)
{
  OCR2A = quavel_playing ? NAME_next_u8(&quavel_st) : 128;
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
  static uint8_t quavel_next = 0;
  if (digitalRead(2) == LOW) {
    noInterrupts();
    NAME_begin(&quavel_st, quavel_next);
    quavel_playing = true;
    interrupts();
    quavel_next = (quavel_next + 1) % NAME_COUNT;
    delay(300);  // the button's bounce
  }
}
)";

std::vector<CSketchFile> ArduinoFiles(const CBoard& board, const CSketchRequest& r)
{
    return {{r.strFolder + ".ino", PutTokens(r.bBank ? kArduinoBank : kArduinoPlayer,
                                             {{"NAME", r.strName}, {"BOARD", board.pszName}, {"PIN", board.pszPin}})}};
}

}  // namespace

const CSketchTemplate kArduinoSketch = {"arduino", "DIR.ino for the Arduino IDE", ArduinoFiles};

}  // namespace quavel
