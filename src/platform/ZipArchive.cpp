/*
 * Reads and writes ZIP archives through libzip, whose functions are reached only through the table
 * that lib() fills on first use. ZipReader::open lists the named entries up front; read and
 * extractTo then stream through readEntry, which applies the limits and adds to one total per
 * reader. ZipWriter only queues its items, and save hands them to libzip in order, which writes
 * the archive when it is closed. Failures reported by libzip leave as AppError.
 */
#include "platform/ZipArchive.h"

#include <QFile>
#include <dlfcn.h>
#include <type_traits>
#include <unistd.h>
#include <zip.h>

#include "common/Errors.h"

namespace orv::zip {

namespace {

// libzip, opened the first time an archive is read or written: linked at
// start, it and the libcrypto it needs would cost every start their loading
// and relocation, though most runs never touch an archive.
#define ORV_LIBZIP_FUNCTIONS(X) X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init_with_code) \
  X(zip_error_strerror) X(zip_fclose) X(zip_file_add) X(zip_file_get_error) X(zip_fopen_index) X(zip_fread) \
  X(zip_get_error) X(zip_get_num_entries) X(zip_open) X(zip_set_file_compression) X(zip_source_buffer) \
  X(zip_source_file) X(zip_source_free) X(zip_stat_index) X(zip_stat_init)

struct LibZip {
// decltype takes each pointer's type from zip.h without using the function itself, so the table
// needs no linking against libzip.
#define ORV_LIBZIP_MEMBER(name) decltype(&::name) name = nullptr;
  ORV_LIBZIP_FUNCTIONS(ORV_LIBZIP_MEMBER)
#undef ORV_LIBZIP_MEMBER
};

// If loading throws, the static stays uninitialised and the next call tries again; once it
// succeeds, every caller shares the one table.
const LibZip& lib() {
  static const LibZip loaded = [] {
    LibZip l;
    void* handle = ::dlopen(ORVANE_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    QString problem;
    if (!handle) problem = QString::fromLocal8Bit(::dlerror());
    const auto resolve = [&](auto& fn, const char* name) {
      if (!handle) return;
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
      // Only the first missing function is named; the remaining lookups still run but leave the
      // message alone.
      if (!fn && problem.isEmpty()) problem = QStringLiteral("%1 is missing").arg(QString::fromLatin1(name));
    };
#define ORV_LIBZIP_RESOLVE(name) resolve(l.name, #name);
    ORV_LIBZIP_FUNCTIONS(ORV_LIBZIP_RESOLVE)
#undef ORV_LIBZIP_RESOLVE
    if (!problem.isEmpty()) {
      if (handle) ::dlclose(handle);
      throw AppError(QStringLiteral("The ZIP library (" ORVANE_LIBZIP_SONAME ") cannot be used: ") + problem,
                     QStringLiteral("internal"));
    }
    // The handle is left open on purpose here: the pointers are good only while the library stays
    // loaded.
    return l;
  }();
  return loaded;
}

#undef ORV_LIBZIP_FUNCTIONS

[[noreturn]] void zipFail(const QString& what, zip_error_t* error) {
  const QString detail = error ? QString::fromUtf8(lib().zip_error_strerror(error)) : QString();
  throw AppError(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail, QStringLiteral("internal"));
}

}  // namespace

struct ZipReader::Handle {
  ::zip_t* archive = nullptr;
  // Discarding closes the archive without writing anything back, which is all a reader needs.
  ~Handle() {
    if (archive) lib().zip_discard(archive);
  }
};

ZipReader::ZipReader(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
ZipReader::~ZipReader() = default;

// 1572864 bytes (1.5 MiB) is not a whole number of megabytes and gives "1572864 bytes"; 0 gives "0
// bytes".
QString zipLimitText(qint64 bytes) {
  constexpr qint64 mib = 1024 * 1024;
  if (bytes >= mib && bytes % mib == 0) return QStringLiteral("%1 MB").arg(bytes / mib);
  return QStringLiteral("%1 bytes").arg(bytes);
}

std::unique_ptr<ZipReader> ZipReader::open(const QString& path, ZipLimits limits) {
  int code = 0;
  auto h = std::make_unique<Handle>();
  // ZIP_CHECKCONS makes libzip refuse an archive whose structures contradict each other, so such a
  // file fails here and not halfway through a read.
  h->archive = lib().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!h->archive) {
    zip_error_t error;
    // A failed open leaves no archive to ask, only a code. The text belongs to the error object,
    // so it is copied before zip_error_fini.
    lib().zip_error_init_with_code(&error, code);
    const QString detail = QString::fromUtf8(lib().zip_error_strerror(&error));
    lib().zip_error_fini(&error);
    throw AppError(QStringLiteral("Not a readable ZIP archive: ") + detail, QStringLiteral("invalid-argument"));
  }
  std::unique_ptr<ZipReader> reader(new ZipReader(std::move(h)));
  reader->limits_ = limits;
  const zip_int64_t n = lib().zip_get_num_entries(reader->h_->archive, 0);
  // A negative count would turn into a huge size_t, hence the clamp; the loop below then does not
  // run either.
  reader->entries_.reserve(size_t(std::max<zip_int64_t>(n, 0)));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    lib().zip_stat_init(&st);
    if (lib().zip_stat_index(reader->h_->archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      continue;
    ZipEntry e;
    e.name = QString::fromUtf8(st.name);
    e.isDir = e.name.endsWith(QLatin1Char('/'));
    e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    // Entries without a name are skipped, so a position in entries_ can differ from the archive's
    // own index, which is what opening the entry needs.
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

[[noreturn]] void zipEntryTooLarge(qint64 limit) {
  throw ZipLimitError(
      QStringLiteral("one file in it unpacks to more than %1 (the limit for one file)").arg(zipLimitText(limit)), limit);
}

}  // namespace

// Inflates the entry in blocks of 64 KB, counting as it goes: the sizes in the
// archive's directory are the archive's word only, so a limit is checked
// against the bytes really produced, never after the whole entry is out.
template <class Sink>
void ZipReader::readEntry(const ZipEntry& entry, qint64 maxBytes, Sink&& sink) const {
  qint64 entryLimit = limits_.maxEntryBytes;
  // The smaller of the limits that are set wins: 16 MB asked with a reader limit of 10 MB gives 10
  // MB, and with a reader limit of 0 gives 16 MB. A maxBytes of 0 leaves the reader's limit alone.
  if (maxBytes > 0 && (entryLimit == 0 || maxBytes < entryLimit)) entryLimit = maxBytes;
  // A declared size over the limit is refused before anything is inflated; one within it proves
  // nothing, so the loop counts as well.
  if (entryLimit > 0 && entry.size > entryLimit) zipEntryTooLarge(entryLimit);
  ::zip_t* archive = h_->archive;
  ::zip_file_t* file = lib().zip_fopen_index(archive, entry.index, 0);
  if (!file) zipFail(QStringLiteral("Cannot open the archive entry %1").arg(entry.name), lib().zip_get_error(archive));
  // Closes the entry on every way out, including an exception thrown by the sink.
  std::unique_ptr<::zip_file_t, int (*)(::zip_file_t*)> closer(file, lib().zip_fclose);
  std::vector<char> buffer(64 * 1024);
  qint64 produced = 0;
  for (;;) {
    const zip_int64_t n = lib().zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) {
      const QString what = QStringLiteral("Cannot read the archive entry %1").arg(entry.name);
      const QString detail = QString::fromUtf8(lib().zip_error_strerror(lib().zip_file_get_error(file)));
      throw AppError(what + QStringLiteral(": ") + detail, QStringLiteral("internal"));
    }
    if (n == 0) break;
    produced += n;
    // The total belongs to the reader, not the entry: reading one entry twice counts it twice, and
    // the bytes of a read that fails stay counted.
    total_ += n;
    // Checked before the block reaches the sink, so the sink never gets more than the limit. With
    // a limit of 100000 and full blocks, the first 65536 bytes pass and the second block (131072
    // in all) throws; exactly 100000 bytes would pass.
    if (entryLimit > 0 && produced > entryLimit) zipEntryTooLarge(entryLimit);
    if (limits_.maxTotalBytes > 0 && total_ > limits_.maxTotalBytes)
      throw ZipLimitError(QStringLiteral("its files unpack to more than %1 in all (the limit for the whole archive)")
                              .arg(zipLimitText(limits_.maxTotalBytes)),
                          limits_.maxTotalBytes);
    sink(buffer.data(), qint64(n));
  }
}

QByteArray ZipReader::read(const ZipEntry& entry, qint64 maxBytes) const {
  QByteArray out;
  // The declared size is only a hint for the reservation: it is capped at maxBytes and at 16 MB,
  // so an entry claiming 1 GB cannot force an allocation of that size.
  out.reserve(qsizetype(std::min<qint64>(std::max<qint64>(entry.size, 0), std::min<qint64>(maxBytes, 16 * 1024 * 1024))));
  readEntry(entry, maxBytes, [&](const char* data, qint64 n) { out.append(data, qsizetype(n)); });
  return out;
}

void ZipReader::extractTo(const ZipEntry& entry, const QString& path) const {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()), QStringLiteral("internal"));
  // The mode given to open applies only to a file it creates; a file that was already there keeps
  // its old mode until this call.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  try {
    // With 0 as maxBytes only the reader's own limits apply.
    readEntry(entry, 0, [&](const char* data, qint64 n) {
      if (out.write(data, n) != n)
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()), QStringLiteral("internal"));
    });
    // On disk before the caller renames it into place.
    if (!out.flush() || ::fsync(out.handle()) != 0)
      throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()), QStringLiteral("internal"));
  } catch (...) {
    // An earlier file at path was truncated by the open, so after a failure nothing is left there.
    // The bare throw keeps the exception's type, so callers can still catch ZipLimitError.
    out.close();
    QFile::remove(path);
    throw;
  }
}

void ZipWriter::addBytes(const QString& name, QByteArray data, Compression compression) {
  items_.push_back({name, std::move(data), QString(), compression});
}

// Path must not be empty: save() tells a file item from a bytes item by that alone.
void ZipWriter::addFile(const QString& name, const QString& path, Compression compression) {
  items_.push_back({name, QByteArray(), path, compression});
}

void ZipWriter::save(const QString& path) const {
  int code = 0;
  ::zip_t* archive = lib().zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    lib().zip_error_init_with_code(&error, code);
    const QString detail = QString::fromUtf8(lib().zip_error_strerror(&error));
    lib().zip_error_fini(&error);
    throw AppError(QStringLiteral("Cannot create %1: %2").arg(path, detail), QStringLiteral("internal"));
  }
  // The error text belongs to the archive and is copied before the discard. The file at path is
  // then removed, and the throw means no caller continues with the freed archive.
  auto fail = [&](const QString& what) {
    const QString detail = QString::fromUtf8(lib().zip_error_strerror(lib().zip_get_error(archive)));
    lib().zip_discard(archive);
    QFile::remove(path);
    throw AppError(what + QStringLiteral(": ") + detail, QStringLiteral("internal"));
  };
  // The buffer sources point straight into the items' bytes without a copy, so items_ must stay
  // unchanged until zip_close has run.
  for (const Item& item : items_) {
    ::zip_source_t* source =
        item.path.isEmpty()
            ? lib().zip_source_buffer(archive, item.data.constData(), zip_uint64_t(item.data.size()), 0)
            : lib().zip_source_file(archive, QFile::encodeName(item.path).constData(), 0, -1);
    if (!source) fail(QStringLiteral("Cannot add %1").arg(item.name));
    const zip_int64_t index = lib().zip_file_add(archive, item.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds; after a failure it must be
      // freed here.
      lib().zip_source_free(source);
      fail(QStringLiteral("Cannot add %1").arg(item.name));
    }
    if (item.compression == Compression::Store && lib().zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
      fail(QStringLiteral("Cannot add %1").arg(item.name));
  }
  // The sources are read and compressed during the close, so trouble with an input file can
  // surface only now. A failed close leaves the archive open, which is why fail may still discard
  // it.
  if (lib().zip_close(archive) != 0) fail(QStringLiteral("Cannot write %1").arg(path));
}

}  // namespace orv::zip
