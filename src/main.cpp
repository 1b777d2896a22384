// orvane: the desktop study companion.
#include "app/AppMain.h"

int main(int argc, char** argv) { return orv::appMain(argc, argv); }
