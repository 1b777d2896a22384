#pragma once
// A ZIP archive with one entry of many zero bytes (1 GiB deflates to about
// 1 MB), written by hand with zlib a block at a time, so making it needs no
// memory: the archive that packages and backups must refuse while inflating.
// Other entries are small and given as bytes.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>
#include <zlib.h>

namespace orv::test {

struct ZipBombEntry {
  QString name;
  QByteArray bytes;     // the content, or
  qint64 zeros = 0;     // this many zero bytes
  qint64 declared = -1; // the size the archive claims (-1: the true one)
};

inline bool writeZipBomb(const QString& path, const std::vector<ZipBombEntry>& entries) {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  auto le16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
  auto le32 = [&](QByteArray& b, quint32 v) {
    le16(b, quint16(v & 0xffff));
    le16(b, quint16(v >> 16));
  };
  struct Written {
    QByteArray name;
    quint32 crc, compressed, size, offset;
  };
  std::vector<Written> written;
  for (const ZipBombEntry& e : entries) {
    const QByteArray name = e.name.toUtf8();
    const qint64 headerAt = out.pos();
    QByteArray header;
    le32(header, 0x04034b50);
    le16(header, 20), le16(header, 0), le16(header, 8), le16(header, 0), le16(header, 0x21);
    le32(header, 0), le32(header, 0), le32(header, 0);  // crc and sizes, filled in below
    le16(header, quint16(name.size())), le16(header, 0);
    out.write(header + name);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    uLong crc = crc32(0, nullptr, 0);
    QByteArray in(1 << 20, '\0'), buf(1 << 16, '\0');
    qint64 left = e.zeros > 0 ? e.zeros : e.bytes.size();
    qint64 at = 0, compressed = 0;
    do {
      const qint64 n = std::min<qint64>(left, in.size());
      const char* data = e.zeros > 0 ? in.constData() : e.bytes.constData() + at;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      z.avail_in = uInt(n);
      left -= n;
      at += n;
      const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
      do {
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = uInt(buf.size());
        deflate(&z, flush);
        const qint64 produced = buf.size() - qint64(z.avail_out);
        out.write(buf.constData(), produced);
        compressed += produced;
      } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    const qint64 end = out.pos();
    const quint32 size = quint32(e.declared >= 0 ? e.declared : (e.zeros > 0 ? e.zeros : e.bytes.size()));
    QByteArray sizes;
    le32(sizes, quint32(crc)), le32(sizes, quint32(compressed)), le32(sizes, size);
    out.seek(headerAt + 14);
    out.write(sizes);
    out.seek(end);
    written.push_back({name, quint32(crc), quint32(compressed), size, quint32(headerAt)});
  }
  const qint64 directoryAt = out.pos();
  QByteArray directory;
  for (const Written& w : written) {
    le32(directory, 0x02014b50);
    le16(directory, 20), le16(directory, 20), le16(directory, 0), le16(directory, 8), le16(directory, 0), le16(directory, 0x21);
    le32(directory, w.crc), le32(directory, w.compressed), le32(directory, w.size);
    le16(directory, quint16(w.name.size())), le16(directory, 0), le16(directory, 0), le16(directory, 0), le16(directory, 0);
    le32(directory, 0), le32(directory, w.offset);
    directory += w.name;
  }
  QByteArray tail;
  le32(tail, 0x06054b50);
  le16(tail, 0), le16(tail, 0), le16(tail, quint16(written.size())), le16(tail, quint16(written.size()));
  le32(tail, quint32(directory.size())), le32(tail, quint32(directoryAt)), le16(tail, 0);
  out.write(directory + tail);
  return out.flush();
}

}  // namespace orv::test
