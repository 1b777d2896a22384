#pragma once
// ZIP archives through libzip: reading the entries of an archive on disk, and
// writing a new one from bytes and files. Entry names are outside input when
// the archive came from elsewhere: readers match them exactly and never join
// them to a folder without checking them first.
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "common/Errors.h"

namespace orv::zip {

// Size limits for an archive from elsewhere, checked while inflating (the
// sizes an archive declares may lie): one entry, and every byte read from the
// archive through one reader. 0 means no limit.
struct ZipLimits {
  qint64 maxEntryBytes = 0;
  qint64 maxTotalBytes = 0;
};

// An archive past its limits; message() names the limit that was hit.
class ZipLimitError : public AppError {
 public:
  ZipLimitError(QString message, qint64 limit) : AppError(std::move(message), QStringLiteral("resource-exhausted")), limit_(limit) {}
  qint64 limit() const { return limit_; }

 private:
  qint64 limit_;
};

// "256 MB" for a byte count of whole megabytes (MiB), else the bytes.
QString zipLimitText(qint64 bytes);

struct ZipEntry {
  QString name;        // as stored (UTF-8, or CP437 for old archives)
  bool isDir = false;  // the name ends with "/"
  qint64 size = 0;     // uncompressed bytes
  quint64 index = 0;
};

// An archive opened for reading. Throws AppError (code "invalid-argument" for
// a file that is no ZIP archive) from open and the reads.
class ZipReader {
 public:
  static std::unique_ptr<ZipReader> open(const QString& path, ZipLimits limits = {});
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first file entry with exactly this name.
  const ZipEntry* findFile(const QString& name) const;
  // The entry in memory: for small entries only (an index, a manifest); past
  // maxBytes (or the reader's limits) it throws ZipLimitError.
  QByteArray read(const ZipEntry& entry, qint64 maxBytes = 16 * 1024 * 1024) const;
  // Streams the entry into a new file at path (replacing one, mode 0600),
  // without holding it in memory. Past a limit it throws ZipLimitError and
  // removes what it wrote.
  void extractTo(const ZipEntry& entry, const QString& path) const;
  // Bytes inflated so far through this reader.
  qint64 bytesRead() const { return total_; }

 private:
  struct Handle;
  explicit ZipReader(std::unique_ptr<Handle> h);
  template <class Sink>
  void readEntry(const ZipEntry& entry, qint64 maxBytes, Sink&& sink) const;
  std::unique_ptr<Handle> h_;
  std::vector<ZipEntry> entries_;
  ZipLimits limits_;
  mutable qint64 total_ = 0;
};

// A new archive, written when save() runs. Files are read at save().
class ZipWriter {
 public:
  enum class Compression { Deflate, Store };
  void addBytes(const QString& name, QByteArray data, Compression compression = Compression::Deflate);
  void addFile(const QString& name, const QString& path, Compression compression = Compression::Deflate);
  // Writes the archive to path (replacing a file there). Throws AppError.
  void save(const QString& path) const;

 private:
  struct Item {
    QString name;
    QByteArray data;
    QString path;  // empty: data
    Compression compression;
  };
  std::vector<Item> items_;
};

}  // namespace orv::zip
