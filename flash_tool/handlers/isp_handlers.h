// The flash tool window's handlers, written against the controls and message box interfaces: the
// window calls them from its command table and its message handlers, kv5300 logo convert and the
// tests on an in-memory panel. Boxes are captioned "KV5300_ISP" with the exclamation icon.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/controls.h"
#include "dialogs/posting.h"
#include "flash_tool/handlers/isp_window_state.h"
#include "isp/model_codes.h"

// Initialisation after the controls exist: the library's version text (ordinal 1, on the calling
// thread) into 1006, the three HEX edits emptied, the lists filled, both jobs bound to `window`.
void InitIspWindow(dialogs::Controls& controls, IspWindowState& state, dialogs::WindowHandle* window);

// Load All: disables Load All, copies the window's selections (mapped as the lists say) and the three
// paths (Headers also when disabled) into the programming job, checks every named file (a regular
// file of valid Intel HEX inside the model's flash) and starts its worker, with "Connecting to
// printer ... please wait" in the status line. Refused, with the reason in the status line and
// nothing else changed, while the previous run's worker has not ended; refused with a box, Load All
// enabled again, for a path of more than 999 characters (the box names its row), for a run without
// files, for a bad file (the box names its row, path, line and reason; nothing is sent) and when no
// worker can be started. Returns true when a run started.
bool OnLoadAll(dialogs::Controls& controls, IspWindowState& state);

// Radio 1040: header-file controls on (Load All only while no job runs), logo controls off. The
// Headers row comes back as it was, so the mark and the live controls always agree.
void OnHeaderFileMode(dialogs::Controls& controls, const IspWindowState& state);
// Radio 1041: header-file controls off, logo controls on.
void OnLogoMode(dialogs::Controls& controls);

// Convert Logos: the checks and steps of StartLogoConversion (convert_logos.h), refused with a box while the running
// programming job names the LOGO.HEX it would write. Returns true when a conversion started.
bool OnConvertLogos(dialogs::Controls& controls, IspWindowState& state);

// What the handling of a job's end message came to, for a caller that goes on from it (kv5300 logo
// convert) instead of reading the controls back.
struct JobOutcome {
  bool completed = false;   // "Programming Complete" or "Conversion Complete"
  std::string boxText;      // the box the message showed; empty when it showed none
  std::string statusText;   // the status line after it
  std::string logoHexPath;  // the LOGO.HEX that a completed conversion wrote
};

// The three job messages.
JobOutcome OnJobDone(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam w);
void OnJobProgress(dialogs::Controls& controls, dialogs::WParam code, dialogs::LParam value);
JobOutcome OnJobFailed(dialogs::Controls& controls, IspWindowState& state, dialogs::WParam stage,
                       dialogs::LParam status);

// Closing the window while a run or a conversion is under way asks first (keep going is the default,
// for Enter and Esc alike). True when the window may close: nothing under way, or "Stop and close".
bool ConfirmIspClose(const IspWindowState& state);
// Closing the window: a programming run still going is cancelled through the library ("Cancelling ..."
// in the status line). Returns true when a worker is alive, which the caller then waits for with
// WaitForIspWorkers before the window goes away.
bool CancelIspRunsForClose(dialogs::Controls& controls, IspWindowState& state);
// Joins both workers; false when one has not ended within timeoutMs (-1: no limit).
bool WaitForIspWorkers(IspWindowState& state, int timeoutMs = -1);
