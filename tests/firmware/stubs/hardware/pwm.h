/* The Pico SDK's PWM names the README's example uses, declared so that it compiles without the SDK. */
#ifndef QUAVEL_STUB_HARDWARE_PWM_H
#define QUAVEL_STUB_HARDWARE_PWM_H
#include "pico/stdlib.h"
typedef struct {
    uint32_t csr, div, top;
} pwm_config;
uint pwm_gpio_to_slice_num(uint gpio);
pwm_config pwm_get_default_config(void);
void pwm_config_set_wrap(pwm_config* c, uint16_t wrap);
void pwm_init(uint slice_num, pwm_config* c, bool start);
void pwm_set_gpio_level(uint gpio, uint16_t level);
#endif
