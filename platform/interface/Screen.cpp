// Workspaces of the screen, as the window server keeps them.
#include "interface/Screen.h"
#include "interface/InterfaceDefs.h"
#include "server/Server.h"

int32 current_workspace() {
    return server::Server::Get().CurrentWorkspace();
}

int32 count_workspaces() {
    return server::Server::Get().CountWorkspaces();
}

BRect BScreen::Frame() const {
    return server::Server::Get().ScreenFrame();
}
