/*
 * Compresses and inflates whole gzip streams through zlib. compress sizes one output buffer from
 * deflateBound and ends the stream in a single Z_FINISH call. decompress inflates in 16 KiB chunks
 * and appends each one to the result. It stops once the output passes the limit, or once the input
 * runs out before the stream ends.
 */
#include "models/addressbook/gzip_codec.h"

#include <zlib.h>

namespace gzip {

QByteArray compress(const QByteArray& data) {
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The 32 spare bytes on top of deflateBound give a single Z_FINISH call room to reach
    // Z_STREAM_END. If it still cannot finish, compress returns the empty array.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) return {};
    // total_out counts the bytes actually written, so the buffer shrinks from its bound to the
    // real size.
    out.truncate(written);
    return out;
}

std::optional<QByteArray> decompress(const QByteArray& data, qsizetype limit) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        // The bytes produced this round are the chunk size minus the room still free in the chunk.
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        // This is checked after each chunk, so the output can grow up to limit plus one chunk
        // before it is rejected. With the default 64 MiB limit, a result of 64 MiB plus one byte
        // already fails.
        if (out.size() > limit) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Z_OK with all input used while the chunk still has room means zlib wants bytes that will
        // never come. The stream is treated as truncated, which ends the loop at once.
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            rc = Z_DATA_ERROR;  // ran out of input before the end of the stream
            break;
        }
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace gzip
