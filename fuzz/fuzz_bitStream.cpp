// Reads arbitrary bytes as a quiet byte stream with every reader, in an order
// chosen by the input itself; nothing may read outside the buffer.
#include "utilBitStream.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::vector<u8> bytes(data + 1, data + size);
    BitStream bs;
    bsInit(&bs, bytes.empty() ? nullptr : bytes.data(), (int)bytes.size());
    bs.quiet = true;
    u8 ops = data[0];
    for (int step = 0; step < 64 && !bs.error; step++) {
        switch ((ops + step) % 7) {
        case 0: bsReadByte(&bs); break;
        case 1: bsReadInt(&bs); break;
        case 2: bsReadInt64(&bs); break;
        case 3: bsReadF32(&bs); break;
        case 4: bsReadF64(&bs); break;
        case 5: free(bsReadString(&bs)); break;
        case 6: {
            u8 out[16];
            bsReadByteData(&bs, out, bsReadByte(&bs) % 17);
            break;
        }
        }
        if (bs.offset < 0 || bs.offset > bs.data_size)
            abort();
    }
    bsCleanup(&bs);
    return 0;
}
