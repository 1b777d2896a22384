#include "platform/ZipArchive.h"

#include <QFile>
#include <zip.h>

#include "common/Errors.h"

namespace orv::zip {

namespace {

[[noreturn]] void zipFail(const QString& what, zip_error_t* error) {
  const QString detail = error ? QString::fromUtf8(zip_error_strerror(error)) : QString();
  throw AppError(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail, QStringLiteral("internal"));
}

}  // namespace

struct ZipReader::Handle {
  ::zip_t* archive = nullptr;
  ~Handle() {
    if (archive) zip_discard(archive);
  }
};

ZipReader::ZipReader(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
ZipReader::~ZipReader() = default;

std::unique_ptr<ZipReader> ZipReader::open(const QString& path) {
  int code = 0;
  auto h = std::make_unique<Handle>();
  h->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!h->archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString detail = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    throw AppError(QStringLiteral("Not a readable ZIP archive: ") + detail, QStringLiteral("invalid-argument"));
  }
  std::unique_ptr<ZipReader> reader(new ZipReader(std::move(h)));
  const zip_int64_t n = zip_get_num_entries(reader->h_->archive, 0);
  reader->entries_.reserve(size_t(std::max<zip_int64_t>(n, 0)));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(reader->h_->archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      continue;
    ZipEntry e;
    e.name = QString::fromUtf8(st.name);
    e.isDir = e.name.endsWith(QLatin1Char('/'));
    e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    e.index = zip_uint64_t(i);
    reader->entries_.push_back(std::move(e));
  }
  return reader;
}

const ZipEntry* ZipReader::findFile(const QString& name) const {
  for (const ZipEntry& e : entries_)
    if (!e.isDir && e.name == name) return &e;
  return nullptr;
}

namespace {

template <class Sink>
void zipReadEntry(::zip_t* archive, const ZipEntry& entry, Sink&& sink) {
  ::zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
  if (!file) zipFail(QStringLiteral("Cannot open the archive entry %1").arg(entry.name), zip_get_error(archive));
  std::unique_ptr<::zip_file_t, int (*)(::zip_file_t*)> closer(file, &zip_fclose);
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      const QString what = QStringLiteral("Cannot read the archive entry %1").arg(entry.name);
      const QString detail = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
      throw AppError(what + QStringLiteral(": ") + detail, QStringLiteral("internal"));
    }
    if (n == 0) break;
    sink(buffer, qint64(n));
  }
}

}  // namespace

QByteArray ZipReader::read(const ZipEntry& entry) const {
  QByteArray out;
  out.reserve(qsizetype(std::min<qint64>(entry.size, 256 * 1024 * 1024)));
  zipReadEntry(h_->archive, entry, [&](const char* data, qint64 n) { out.append(data, qsizetype(n)); });
  return out;
}

void ZipReader::extractTo(const ZipEntry& entry, const QString& path) const {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()), QStringLiteral("internal"));
  zipReadEntry(h_->archive, entry, [&](const char* data, qint64 n) {
    if (out.write(data, n) != n)
      throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()), QStringLiteral("internal"));
  });
  if (!out.flush())
    throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()), QStringLiteral("internal"));
}

void ZipWriter::addBytes(const QString& name, QByteArray data, Compression compression) {
  items_.push_back({name, std::move(data), QString(), compression});
}

void ZipWriter::addFile(const QString& name, const QString& path, Compression compression) {
  items_.push_back({name, QByteArray(), path, compression});
}

void ZipWriter::save(const QString& path) const {
  int code = 0;
  ::zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString detail = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    throw AppError(QStringLiteral("Cannot create %1: %2").arg(path, detail), QStringLiteral("internal"));
  }
  auto fail = [&](const QString& what) {
    const QString detail = QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
    zip_discard(archive);
    QFile::remove(path);
    throw AppError(what + QStringLiteral(": ") + detail, QStringLiteral("internal"));
  };
  for (const Item& item : items_) {
    ::zip_source_t* source =
        item.path.isEmpty()
            ? zip_source_buffer(archive, item.data.constData(), zip_uint64_t(item.data.size()), 0)
            : zip_source_file(archive, QFile::encodeName(item.path).constData(), 0, -1);
    if (!source) fail(QStringLiteral("Cannot add %1").arg(item.name));
    const zip_int64_t index = zip_file_add(archive, item.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      fail(QStringLiteral("Cannot add %1").arg(item.name));
    }
    if (item.compression == Compression::Store && zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
      fail(QStringLiteral("Cannot add %1").arg(item.name));
  }
  if (zip_close(archive) != 0) fail(QStringLiteral("Cannot write %1").arg(path));
}

}  // namespace orv::zip
