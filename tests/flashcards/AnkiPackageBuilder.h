/*
 * Gathers note types, decks, notes, cards and media in memory; nothing reaches the disk until
 * writeCollection() or save() is called. The constructor registers the standard note types, deck()
 * hands out the id that note() and basic() take, and note() also queues its cards. save() has
 * writeCollection() build the database in a temporary file, reads it back and zips the bytes. Both
 * are const, so one builder can write several packages. Ids are not checked against the known
 * decks and note types, so a test can also store dangling ones.
 */
#pragma once
// Anki packages made by the tests: a legacy collection (the "col" row with
// note types and decks as JSON, notes with fields joined by 0x1F, cards
// pointing at notes and decks) written with SQLite, zipped with the media
// index and the media files.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <vector>

#include "platform/ZipArchive.h"

namespace orv::test {

class AnkiPackageBuilder {
 public:
  static constexpr qint64 kBasic = 1001, kReversed = 1002, kCloze = 1003;
  // Holds bare pointers; addNoteType() copies the text into JSON, so the strings need to live only
  // for that call.
  struct Tmpl {
    const char* name;
    const char* qfmt;
    const char* afmt;
  };
  // A note type of the collection (type 0: standard, 1: cloze).
  void addNoteType(qint64 id, const char* name, int type, std::vector<const char*> fields, std::vector<Tmpl> tmpls) {
    nlohmann::json m = {{"id", id}, {"name", name}, {"type", type}, {"flds", nlohmann::json::array()}, {"tmpls", nlohmann::json::array()}};
    // The ordinal is the position in the list, so note() must be given its field values in this
    // same order.
    for (size_t i = 0; i < fields.size(); ++i) m["flds"].push_back({{"name", fields[i]}, {"ord", int(i)}});
    for (size_t i = 0; i < tmpls.size(); ++i)
      m["tmpls"].push_back({{"name", tmpls[i].name}, {"ord", int(i)}, {"qfmt", tmpls[i].qfmt}, {"afmt", tmpls[i].afmt}});
    // Keyed by the id as text: a second call with the same id replaces the earlier note type, the
    // built-in ones included.
    models_[std::to_string(id)] = m;
  }

  AnkiPackageBuilder() {
    addNoteType(kBasic, "Basic", 0, {"Front", "Back"}, {{"Card 1", "{{Front}}", "{{FrontSide}}\n\n<hr id=answer>\n\n{{Back}}"}});
    addNoteType(kReversed, "Basic (and reversed card)", 0, {"Front", "Back"},
                {{"Card 1", "{{Front}}", "{{FrontSide}}<hr id=answer>{{Back}}"},
                 {"Card 2", "{{Back}}", "{{FrontSide}}<hr id=answer>{{Front}}"}});
    addNoteType(kCloze, "Cloze", 1, {"Text", "Back Extra"},
                {{"Cloze", "{{cloze:Text}}", "{{cloze:Text}}<br>\n{{Back Extra}}"}});
  }

  qint64 deck(const QString& name) {
    // Ids count up from 2000, so the second deck is 2001. Names are not compared: the same name
    // twice makes two decks.
    const qint64 id = 2000 + qint64(decks_.size());
    decks_[std::to_string(id)] = {{"id", id}, {"name", name.toStdString()}};
    return id;
  }
  // One note; cards for the given template ordinals (or cloze numbers - 1).
  void note(qint64 noteType, qint64 deckId, const QStringList& fields, const std::vector<int>& ords) {
    const qint64 nid = 5000 + qint64(notes_.size());
    notes_.push_back({nid, noteType, fields.join(QChar(0x1f))});
    // The size is read before the card is appended, so on a new builder ords {0, 1} give cards
    // 6000 and 6001. Empty ords leave a note without cards.
    for (int ord : ords) cards_.push_back({6000 + qint64(cards_.size()), nid, deckId, ord});
  }
  void basic(qint64 deckId, const QString& front, const QString& back) { note(kBasic, deckId, {front, back}, {0}); }
  // The entry is the name inside the zip, the file name what the index maps it to: entry "0" with
  // "a.png" gives {"0":"a.png"}.
  void media(const QString& entry, const QString& fileName, QByteArray bytes) {
    mediaIndex_[entry.toStdString()] = fileName.toStdString();
    extraEntries_.emplace_back(entry, std::move(bytes));
  }
  // Adds an entry that the media index does not mention.
  void rawEntry(const QString& name, QByteArray bytes) { extraEntries_.emplace_back(name, std::move(bytes)); }
  void mediaIndexBytes(QByteArray bytes) { mediaBytes_ = std::move(bytes); }

  // The collection database as a file.
  void writeCollection(const QString& path) const {
    // A leftover file would already hold these tables, so CREATE TABLE would fail and old rows
    // would remain.
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE col (id integer primary key, crt integer, mod integer, scm integer, ver integer, dty integer,"
                 " usn integer, ls integer, conf text, models text, decks text, dconf text, tags text);"
                 "CREATE TABLE notes (id integer primary key, guid text, mid integer, mod integer, usn integer, tags text,"
                 " flds text, sfld integer, csum integer, flags integer, data text);"
                 "CREATE TABLE cards (id integer primary key, nid integer, did integer, ord integer, mod integer, usn integer,"
                 " type integer, queue integer, due integer, ivl integer, factor integer, reps integer, lapses integer,"
                 " left integer, odue integer, odid integer, flags integer, data text);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    // Binding the JSON as parameters spares escaping the quotes in it.
    sqlite3_prepare_v2(db, "INSERT INTO col VALUES(1,0,0,0,11,0,0,0,'{}',?1,?2,'{}','{}')", -1, &s, nullptr);
    const std::string models = models_.dump(), decks = decks_.dump();
    sqlite3_bind_text(s, 1, models.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, decks.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    // One transaction for all rows, as otherwise SQLite would commit each insert separately.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO notes VALUES(?1,'g',?2,0,0,'',?3,'',0,0,'')", -1, &s, nullptr);
    for (const Note& n : notes_) {
      const QByteArray flds = n.fields.toUtf8();
      sqlite3_bind_int64(s, 1, n.id);
      sqlite3_bind_int64(s, 2, n.type);
      // SQLite must take its own copy, since flds is gone after this pass of the loop.
      sqlite3_bind_text(s, 3, flds.constData(), int(flds.size()), SQLITE_TRANSIENT);
      sqlite3_step(s);
      // A stepped statement must be reset before it can be bound again for the next row.
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "INSERT INTO cards VALUES(?1,?2,?3,?4,0,0,0,0,0,0,0,0,0,0,0,0,0,'')", -1, &s, nullptr);
    for (const Card& c : cards_) {
      sqlite3_bind_int64(s, 1, c.id);
      sqlite3_bind_int64(s, 2, c.nid);
      sqlite3_bind_int64(s, 3, c.did);
      sqlite3_bind_int(s, 4, c.ord);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  // collectionEntries: the names the collection is stored under ("collection.anki2", ...).
  void save(const QString& apkgPath, const QStringList& collectionEntries = {QStringLiteral("collection.anki2")}) const {
    const QString collection = apkgPath + QStringLiteral(".collection");
    writeCollection(collection);
    QFile f(collection);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(collection);
    zip::ZipWriter zip;
    for (const QString& name : collectionEntries) zip.addBytes(name, bytes);
    // Tests for null, not empty: an empty but non-null array set through mediaIndexBytes() is
    // written as an empty index.
    zip.addBytes(QStringLiteral("media"), mediaBytes_.isNull() ? QByteArray::fromStdString(mediaIndex_.dump()) : mediaBytes_);
    for (const auto& [name, data] : extraEntries_) zip.addBytes(name, data);
    zip.save(apkgPath);
  }

 private:
  struct Note {
    qint64 id, type;
    QString fields;
  };
  struct Card {
    qint64 id, nid, did;
    int ord;
  };

  // Starts as an object because a default json value would dump as null instead of {}.
  nlohmann::json models_ = nlohmann::json::object();
  nlohmann::json decks_ = nlohmann::json::object();
  nlohmann::json mediaIndex_ = nlohmann::json::object();
  QByteArray mediaBytes_;
  std::vector<Note> notes_;
  std::vector<Card> cards_;
  std::vector<std::pair<QString, QByteArray>> extraEntries_;
};

}  // namespace orv::test
