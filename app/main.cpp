// Marvane: starts the BBS already logged in as one of up to ten local users.
#include "app/presence_test.h"
#include "app/version.h"
#include "login/login_menu.h"
#include "platform/console.h"
#include "platform/process.h"
#include "roster/setup_dialog.h"

int main(int argc, char** argv) {
    using namespace marvane;
    beginRun(argc, argv);
    console().clearScreen();
    if (PresenceTest(rosterFileName)) LoginMenu();
    SetupDialog();
}
