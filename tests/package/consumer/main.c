/* Prints what it embedded: the rate, the length and the bytes as the text's records. */
#include <stdio.h>

#include "chime.h"

int main(void)
{
    size_t i;
    printf("%d %d ", chime_RATE, chime_LENGTH);
    for (i = 0; i < sizeof chime; ++i)
        printf("0x%02x,", chime[i]);
    return 0;
}
