// Reading a drawing back from a grabbed image: which rows of a pixel column hold a colour.
#pragma once

#include <QImage>
#include <QRect>

namespace quavel::test {

// The rows of a column in a colour: its first and last, and how many.
struct CRows {
    int top = -1, bottom = -1, count = 0;
};

// The rows of column x within band whose pixel is colour, or also where also is not 0.
inline CRows RowsOf(const QImage& image, int x, const QRect& band, QRgb colour, QRgb also = 0)
{
    CRows r;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const QRgb pixel = image.pixel(x, y);
        if (pixel != colour && (also == 0 || pixel != also))
            continue;
        if (r.top < 0)
            r.top = y;
        r.bottom = y;
        ++r.count;
    }
    return r;
}

}  // namespace quavel::test
