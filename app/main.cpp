// The game's entry: the display backend is chosen before the GUI library
// opens its display (DisplayBackend.h), then the library runs GameApp.
#include <wx/init.h>

#include "DisplayBackend.h"
#include "GameApp.h"

wxIMPLEMENT_APP_NO_MAIN(GameApp);

int main(int argc, char **argv) {
    PreferX11Backend();
    return wxEntry(argc, argv);
}
