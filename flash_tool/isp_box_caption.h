// The caption of every message box of the flash tool; its programming and logo parts share it, so the
// window that includes both sees one definition.
#pragma once

inline constexpr char IspBoxCaption[] = "KV5300_ISP";
