// The flash tool window's handlers, written against the controls and message box interfaces: the
// window calls them from its command table and its message handlers, the kv5300 command and the tests
// on an in-memory panel. Boxes are captioned "KV5300_ISP" with the exclamation icon.
#pragma once

#include "dialogs/controls.h"
#include "dialogs/posting.h"
#include "flash_tool/handlers/isp_window_state.h"

// Initialisation after the controls exist: the library's version text (ordinal 1, on the calling
// thread) into 1006, the three HEX edits emptied, the lists filled, both jobs bound to `window`.
void InitIspWindow(dialogs::Controls& controls, IspWindowState& state, dialogs::WindowHandle* window);

// Load All: copies the paths (at most 999 characters each, Headers also when disabled), the COM
// port, baud rate and model into the programming job, checks every named file (a regular file of
// valid Intel HEX inside the model's flash) and starts the worker. Refused, with the reason in the
// status line and nothing else changed, while the previous run's worker has not ended. A bad file is
// named in a box and nothing is sent. Returns true when a run started.
bool OnLoadAll(dialogs::Controls& controls, IspWindowState& state);

// Radio 1040: header-file controls on (Load All only while no job runs), logo controls off. The
// Headers row comes back as it was, so the mark and the live controls always agree.
void OnHeaderFileMode(dialogs::Controls& controls, const IspWindowState& state);
// Radio 1041: header-file controls off, logo controls on.
void OnLogoMode(dialogs::Controls& controls);

// Convert Logos: the checks and steps of OnConvertLogos, refused with a box while the running
// programming job names the LOGO.HEX it would write. Returns true when a conversion started.
bool OnConvertLogos(dialogs::Controls& controls, IspWindowState& state);

// The three job messages.
void OnJobDone(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam w);
void OnJobProgress(dialogs::Controls& controls, dialogs::WParam code, dialogs::LParam value);
void OnJobFailed(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam stage, dialogs::LParam status);

// Closing the window while a run or a conversion is under way asks first (keep going is the default,
// for Enter and Esc alike). True when the window may close: nothing under way, or "Stop and close".
bool ConfirmIspClose(const IspWindowState& state);
// Closing the window: a programming run still going is cancelled through the library ("Cancelling ..."
// in the status line). Returns true when a worker is alive, which the caller then waits for with
// WaitForIspWorkers before the window goes away.
bool CancelIspRunsForClose(dialogs::Controls& controls, IspWindowState& state);
// Joins both workers; false when one has not ended within timeoutMs (-1: no limit).
bool WaitForIspWorkers(IspWindowState& state, int timeoutMs = -1);
