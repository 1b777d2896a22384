/*
 * Keeps the process-wide functions client as a plain pointer, null until one is set.
 */
#include "platform/functions/Functions.h"

namespace orv::functions {

namespace {
Functions* g_functions = nullptr;
}

Functions* Functions::instance() { return g_functions; }
void Functions::setInstance(Functions* functions) { g_functions = functions; }

}  // namespace orv::functions
