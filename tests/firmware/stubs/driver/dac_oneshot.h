/* The ESP-IDF 5 DAC names the README's example uses, declared so that it compiles without ESP-IDF. */
#ifndef QUAVEL_STUB_DAC_ONESHOT_H
#define QUAVEL_STUB_DAC_ONESHOT_H
#include <stdint.h>
typedef int esp_err_t;
typedef enum { DAC_CHAN_0 = 0, DAC_CHAN_1 = 1 } dac_channel_t;
typedef struct dac_oneshot_s* dac_oneshot_handle_t;
typedef struct {
    dac_channel_t chan_id;
} dac_oneshot_config_t;
esp_err_t dac_oneshot_new_channel(const dac_oneshot_config_t* config, dac_oneshot_handle_t* handle);
esp_err_t dac_oneshot_output_voltage(dac_oneshot_handle_t handle, uint8_t value);
#endif
