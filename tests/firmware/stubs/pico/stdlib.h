/* The Pico SDK names the README's example uses, declared so that it compiles without the SDK. */
#ifndef QUAVEL_STUB_PICO_STDLIB_H
#define QUAVEL_STUB_PICO_STDLIB_H
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
typedef unsigned int uint;
typedef struct repeating_timer {
    int64_t delay_us;
    void* user_data;
} repeating_timer_t;
typedef bool (*repeating_timer_callback_t)(repeating_timer_t* rt);
bool add_repeating_timer_us(int64_t delay_us, repeating_timer_callback_t callback, void* user_data,
                            repeating_timer_t* out);
enum gpio_function { GPIO_FUNC_PWM = 4 };
void gpio_set_function(uint gpio, enum gpio_function fn);
static inline void tight_loop_contents(void) {}
#endif
