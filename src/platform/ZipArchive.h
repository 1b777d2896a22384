#pragma once
// ZIP archives through libzip: reading the entries of an archive on disk, and
// writing a new one from bytes and files. Entry names are outside input when
// the archive came from elsewhere: readers match them exactly and never join
// them to a folder without checking them first.
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace orv::zip {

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
  static std::unique_ptr<ZipReader> open(const QString& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first file entry with exactly this name.
  const ZipEntry* findFile(const QString& name) const;
  QByteArray read(const ZipEntry& entry) const;
  // Streams the entry into a new file at path (replacing one), without holding
  // it in memory.
  void extractTo(const ZipEntry& entry, const QString& path) const;

 private:
  struct Handle;
  explicit ZipReader(std::unique_ptr<Handle> h);
  std::unique_ptr<Handle> h_;
  std::vector<ZipEntry> entries_;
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
