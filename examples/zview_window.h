#pragma once
// The example host's window on an X server (zview_window.cpp, built when libX11 is found).
#include <string>

class ZBaseView;

// Shows the view in a new X window of the view's size, titled with the file's name, and hands the
// window's input to the view until the user quits: left drag orbits, middle (or right) drag pans, the
// wheel zooms, f fits, z and Z undo and redo the camera, q or closing the window ends. The view then
// draws offscreen again, with the camera the user left. False when no X display can be opened.
bool RunViewWindow(ZBaseView& view, const std::string& file, bool quiet);
