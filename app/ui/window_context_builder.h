#pragma once
// Builds the typed members of a window's context, in one place: the link to the core, the
// window state, the theme, the multi-window manager and the connection-manager window rules.
// The window's start calls it once, before anything reads the context; the global model bundle
// follows when the core link is up (initGlobalFFI), and the tab controller and the overlay host
// when the window's page is built.

class WindowContext;

void buildWindowContext(WindowContext& ctx);
