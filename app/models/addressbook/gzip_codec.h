#pragma once
// gzip bodies (RFC 1952) of the API traffic: the compressed legacy address-book upload and a
// compressed reply.

#include <QByteArray>
#include <optional>

namespace gzip {

// Empty when compression failed.
QByteArray compress(const QByteArray& data);
// None when the data is not one complete gzip stream or inflates past `limit` bytes.
std::optional<QByteArray> decompress(const QByteArray& data, qsizetype limit = 64 * 1024 * 1024);

}  // namespace gzip
