#pragma once
// The bundled pictures (assets/images.qrc) are compiled into the UI library,
// which is static: the resource must be registered by hand before the first
// ":/assets/images/…" lookup (loadAssetImage, NetworkOrAssetImage). Call once
// at start-up; further calls do nothing.
namespace orv {

void ensureImageResources();

}  // namespace orv
