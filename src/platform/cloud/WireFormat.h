#pragma once
// The messages between NetworkDocumentStore and orvane-server. Each WebSocket
// message is one binary frame holding a Map in the store's value encoding
// (platform/cloud/ValueCodec.h), so every value keeps its exact type (int vs
// double, timestamps, bytes, key order) on the way. Field transforms, which
// that encoding does not hold, travel beside the data they belong to.
//
// Client → server, each with "id" (the request number, echoed in the answer):
//   hello {v, token | service}     first message of a connection; anything else first closes it
//   auth {token}                   a new ID token (signed in as someone else, or refreshed)
//   get {path, tx?}                tx: also answer the document's version
//   query {q} / count {q} / below {path}
//   commit {writes, reads?, wid?}  reads: [{path, version}] of a transaction;
//                                  wid: the client's id of a write it may send
//                                  again; one the server already committed for
//                                  this caller is answered {ok, done} unchanged
//   listen {lid, path | q} / unlisten {lid}
// Server → client: answers {re, ok: true, ...} or {re, code, message, contention?},
// and listener pushes {push: lid, e, d} (documents), {push: lid, docs} (queries)
// or {push: lid, code, message} (the listener ended with an error).
// The server acknowledges a commit only after the database committed it, so
// an answered write survives a restart of the server.
#include <QByteArray>

#include "platform/cloud/DocumentStore.h"

namespace orv::cloud::wire {

inline constexpr int kProtocolVersion = 1;

// One message as a frame, and back; decode throws CloudError("invalid-argument")
// for bytes that are not a message.
QByteArray encodeMessage(const Map& message);
Map decodeMessage(const QByteArray& frame);

Map encodeQuery(const Query& query);
Query decodeQuery(const Map& encoded);

// Writes with their transforms (the data carries null where a transform
// stands; "t" lists the transforms by key path). Throws "invalid-argument"
// for a transform inside an array, which no store accepts.
Array encodeWrites(const std::vector<Write>& writes);
std::vector<Write> decodeWrites(const Array& encoded);

Map encodeSnapshot(const DocumentSnapshot& doc);
Map encodeSnapshot(DocumentSnapshot&& doc);  // takes the data rather than copying it
DocumentSnapshot decodeSnapshot(const Map& encoded);
DocumentSnapshot decodeSnapshot(Map&& encoded);

// An answer {head..., docs: [snapshot...]} whose documents exist and are
// given as their encodings (a store's rows, codec::encode's output), or as
// data where encoded is empty: the same frame as encodeMessage makes of it.
// Throws CloudError("data-loss") for an encoding that is damaged.
struct EncodedDocument {
  QString path;
  QByteArray encoded;
  Map data;  // when encoded is empty
};
QByteArray encodeDocumentsAnswer(const Map& head, const std::vector<EncodedDocument>& docs);
// A get's answer: head's entries and "doc", the snapshot of doc (as
// encodeSnapshot writes it; exists false: a missing document).
QByteArray encodeDocumentAnswer(const Map& head, const EncodedDocument& doc, bool exists);

// The text of a field, "" when it is missing or not text; the integer, fallback otherwise.
QString text(const Map& m, const QString& key);
qint64 integer(const Map& m, const QString& key, qint64 fallback = 0);

}  // namespace orv::cloud::wire
