#pragma once
// The bundled pictures (assets/images.qrc) live in the UI library, which is
// static: the resource must be registered by hand before the first
// ":/assets/images/…" lookup. Safe to call any number of times.
#include <QString>

namespace orv {

void ensureImageResources();

// The resource path of a bundled asset path: "assets/images/x.png" becomes
// ":/assets/images/x.png". Texts that are not asset paths come back unchanged.
QString assetResourcePath(const QString& assetPath);

}  // namespace orv
