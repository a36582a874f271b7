// u8: unsigned 8-bit, silence 0x80, a record a sample. The exact conversion's only format.
#include "output/codecs/Bytes.h"
#include "output/codecs/Rows.h"

namespace quavel::codecs {
namespace {
constinit const CByteCodec kCodec{0x80};
}  // namespace

const CSampleFormatInfo kU8Row = {ESampleFormat::U8, "u8", "unsigned 8-bit", "unsigned 8-bit", "uint8_t", false, 8,
                                  false, ESampleFormat::U8, 128, 0x80, 8, false, 2, &kCodec};

}  // namespace quavel::codecs
