// The names that compilers and the header's includes already define, as scripts/c-names found
// them: gcc, g++ and avr-gcc's predefined macros (linux, unix, i386, AVR), and what <stdint.h>,
// <avr/io.h> and <avr/pgmspace.h> define for the AVRs of the boards table (PORTB, SREG, SP, ...),
// and what a sketch sees from the Arduino AVR core's <Arduino.h> (tone, Serial, HIGH, A0, stdin).
#pragma once

#include <span>
#include <string_view>

namespace quavel {

std::span<const std::string_view> CompilerMacroNames();
std::span<const std::string_view> IncludedHeaderNames();
std::span<const std::string_view> ArduinoCoreNames();

bool IsCompilerMacro(std::string_view name);
bool IsIncludedHeaderName(std::string_view name);
bool IsArduinoCoreName(std::string_view name);

}  // namespace quavel
