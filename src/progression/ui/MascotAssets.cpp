#include "progression/ui/MascotAssets.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerImageResources() { Q_INIT_RESOURCE(images); }

namespace orv {

void ensureImageResources() {
  static const bool done = (registerImageResources(), true);
  Q_UNUSED(done);
}

}  // namespace orv
