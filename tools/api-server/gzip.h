#pragma once
// gzip bodies (RFC 1952) for the stand-in server.

#include <QByteArray>
#include <optional>

namespace standin {

QByteArray gzipCompress(const QByteArray& data);
// None when the data is not a complete gzip stream or inflates past `limit` bytes.
std::optional<QByteArray> gzipDecompress(const QByteArray& data, qsizetype limit = 16 * 1024 * 1024);

}  // namespace standin
