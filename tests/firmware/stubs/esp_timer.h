/* The ESP-IDF timer names the README's example uses, declared so that it compiles without ESP-IDF. */
#ifndef QUAVEL_STUB_ESP_TIMER_H
#define QUAVEL_STUB_ESP_TIMER_H
#include <stdint.h>
typedef int esp_err_t;
typedef struct esp_timer* esp_timer_handle_t;
typedef void (*esp_timer_cb_t)(void* arg);
typedef struct {
    esp_timer_cb_t callback;
    void* arg;
    int dispatch_method;
    const char* name;
    int skip_unhandled_events;
} esp_timer_create_args_t;
esp_err_t esp_timer_create(const esp_timer_create_args_t* args, esp_timer_handle_t* out);
esp_err_t esp_timer_start_periodic(esp_timer_handle_t timer, uint64_t period_us);
#endif
