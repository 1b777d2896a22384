#pragma once
// Image references inside card content, and the files they resolve to.
//   "http…"            a web URL (cloud images are storage download URLs)
//   "data:…"           the image inline; never uploaded, downloaded or rewritten
//   "local://" + name  a file directly in the documents folder
//   anything else      a file path
//
// References that come from outside this machine (cloud documents, shared
// decks, backups, packages) may only be web or data references, or name a plain
// file (no '/', '\\' or ".."): outsideImageReference() checks one, and a
// "local://" name that is not plain never resolves, so content cannot make the
// app read or upload a file outside the documents folder. Absolute paths are
// what the image picker of this machine yields.
#include <QString>
#include <functional>
#include <optional>

#include "flashcards/FlashCard.h"

namespace orv::flashcards {

inline constexpr char kLocalImagePrefix[] = "local://";

bool isRemoteImageSource(const QString& reference);
// A file name without folder parts: not empty, no '/', '\\', ".." or NUL.
bool isPlainImageFileName(const QString& name);

// The local file holding the image, or none for a web or data reference (and
// for a "local://" name that is not plain). documentsDir defaults to the folder
// cached at start-up; empty means none is cached.
std::optional<QString> resolveCardImageSource(const QString& reference);
std::optional<QString> resolveCardImageSource(const QString& reference, const QString& documentsDir);

// The file of a reference when it lies inside the documents folder (links
// resolved), else none: what the uploader may read, whatever the card says. A
// path outside the folder falls back to the folder's file of that name.
std::optional<QString> documentsImageFile(const QString& reference, const QString& documentsDir);

// A reference that came from outside, as it may be kept: web and data
// references and plain names unchanged, a path from another machine reduced to
// "local://" + its file name (where a carried card finds its image), none when
// nothing safe is left.
std::optional<QString> outsideImageReference(const QString& reference);
// A face from outside with every image reference checked; a refused image
// embed is dropped. Everything else is kept byte for byte.
QString checkOutsideContent(const QString& stored);
// A card from outside with both faces checked.
FlashCard checkOutsideCard(const FlashCard& card);

// Copies a picked or edited image into the documents folder under a new UUID
// name with the source file name's extension; returns "local://" + name.
// Throws AppError when the copy fails.
QString saveCardImageFile(const QString& sourcePath);
// Stores a downloaded or produced image: writer writes the bytes to the given
// path (and throws on failure). A missing leading dot is added to extension.
QString saveDownloadedImage(const QString& extension, const std::function<void(const QString& path)>& writer);

}  // namespace orv::flashcards
