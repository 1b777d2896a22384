#pragma once
// Opens the cloud back end for this process (the document store and the
// account service) when none is installed yet.
namespace orv {
void initializeCloud();
}
