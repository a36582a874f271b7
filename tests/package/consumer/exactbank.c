/* Plays every sound of the bank: its rate, its length and its bytes as the text's records, one
 * line each. */
#include <stdio.h>

#include "exact.h"

int main(void)
{
    exact_state st;
    unsigned i;
    uint32_t n;
    for (i = 0; i < exact_COUNT; ++i) {
        exact_begin(&st, (uint8_t)i);
        printf("%lu %lu ", (unsigned long)exact_sounds[i].rate, (unsigned long)exact_sounds[i].length);
        for (n = 0; n < exact_sounds[i].length; ++n)
            printf("0x%02x,", exact_next_u8(&st));
        printf("\n");
    }
    return 0;
}
