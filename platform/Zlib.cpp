#include "platform/Zlib.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <zlib.h>

std::vector<uint8_t> ZlibCompress(const uint8_t* data, int64_t size) {
    z_stream zs{};
    if (deflateInit(&zs, 9) != Z_OK) throw EZlibError("error");
    std::vector<uint8_t> out;
    uint8_t buf[1 << 16];
    int64_t offset = 0;
    int ret;
    do {
        uInt chunk = static_cast<uInt>(std::min<int64_t>(size - offset, 1 << 30));
        zs.next_in = const_cast<Bytef*>(data + offset);
        zs.avail_in = chunk;
        offset += chunk;
        int flush = offset >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = buf;
            zs.avail_out = sizeof buf;
            ret = deflate(&zs, flush);
            if (ret == Z_STREAM_ERROR) {
                deflateEnd(&zs);
                throw EZlibError("error");
            }
            out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
        } while (zs.avail_out == 0);
    } while (offset < size);
    deflateEnd(&zs);
    return out;
}

std::vector<uint8_t> ZlibExpand(const uint8_t* data, int64_t size, int64_t maxOutput) {
    std::vector<uint8_t> out;
    if (size <= 0) return out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EZlibError("error");
    uint8_t buf[1 << 16];
    int64_t offset = 0;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        if (zs.avail_in == 0) {
            if (offset >= size) break; // input ended before the stream did
            uInt chunk = static_cast<uInt>(std::min<int64_t>(size - offset, 1 << 30));
            zs.next_in = const_cast<Bytef*>(data + offset);
            zs.avail_in = chunk;
            offset += chunk;
        }
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
            inflateEnd(&zs);
            throw EZlibError("error");
        }
        size_t produced = sizeof buf - zs.avail_out;
        if (static_cast<int64_t>(out.size() + produced) > maxOutput) {
            inflateEnd(&zs);
            throw EZlibError("error");
        }
        out.insert(out.end(), buf, buf + produced);
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && offset >= size) break;
    }
    inflateEnd(&zs);
    return out;
}
