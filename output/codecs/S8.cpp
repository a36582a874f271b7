// s8: two's complement 8-bit, silence 0x00, a record a sample; the header's array is int8_t values.
#include "output/codecs/Bytes.h"
#include "output/codecs/Rows.h"

namespace quavel::codecs {
namespace {
constinit const CByteCodec kCodec{0x00};
}  // namespace

const CSampleFormatInfo kS8Row = {ESampleFormat::S8, "s8", "two's complement 8-bit", "signed 8-bit", "int8_t", true, 8,
                                  false, ESampleFormat::S8, 128, 0x00, 8, false, 0, &kCodec};

}  // namespace quavel::codecs
