#pragma once
namespace orv {
// Parses the command line, runs start-up and the event loop; returns the exit code.
int appMain(int argc, char** argv);
}  // namespace orv
