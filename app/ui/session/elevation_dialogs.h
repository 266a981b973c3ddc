#pragma once
// The waiting and elevation dialogs of a session: waiting for the peer's user to accept, control
// blocked by a User Account Control prompt or an elevated window, the request for elevation (ask
// the peer's user, or send an administrator's user name and password once), waiting for the
// prompt to be answered, and the elevation error.
//
// The administrator password is handed to the core once and kept nowhere else.

#include <QString>

class OverlayDialogManager;

void showWaitAcceptDialog(const QString& type, const QString& title, const QString& text,
                          OverlayDialogManager* dialogManager);
void showOnBlockDialog(const QString& sessionId, const QString& type, const QString& title, const QString& text,
                       OverlayDialogManager* dialogManager);
void showRequestElevationDialog(const QString& sessionId, OverlayDialogManager* dialogManager);
void showWaitUacDialog(const QString& sessionId, OverlayDialogManager* dialogManager, const QString& type);
void showElevationError(const QString& sessionId, const QString& type, const QString& title, const QString& text,
                        OverlayDialogManager* dialogManager);
