/* Prints the bytes of both headers, one line each, as the text's records. */
#include <stdio.h>

#include "named.h"
#include "plain.h"

int main(void)
{
    size_t i;
    for (i = 0; i < sizeof plain; ++i)
        printf("0x%02x,", plain[i]);
    printf("\n");
    for (i = 0; i < sizeof named; ++i)
        printf("0x%02x,", named[i]);
    printf("\n");
    return 0;
}
