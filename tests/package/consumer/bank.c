/* Plays every sound of the bank and says how many samples each gave. */
#include <stdio.h>

#include "sounds.h"

int main(void)
{
    sounds_state st;
    unsigned i, n;
    for (i = 0; i < sounds_COUNT; ++i) {
        sounds_begin(&st, (uint8_t)i);
        for (n = 0; n < sounds_sounds[i].length; ++n)
            (void)sounds_next_u8(&st);
        printf("%s %u\n", sounds_sounds[i].name, n);
    }
    return 0;
}
