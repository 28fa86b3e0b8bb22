// The six Browse buttons of the flash tool window: the edit each fills and its file filters. The file
// dialog itself belongs to the window.
#pragma once

#include <vector>

struct BrowseFilter {
  const char* label;    // what the dialog lists: "*.HEX", "ALL"
  const char* pattern;  // the files it shows, matched regardless of case as Windows matches names
};

struct BrowseRow {
  int button;
  int edit;
  const std::vector<BrowseFilter>* filters;  // the first is selected when the dialog opens
};

// "*.HEX" shows .hex, .HEX and any mix alike; "ALL" shows every file.
extern const std::vector<BrowseFilter> HexFilters;
extern const std::vector<BrowseFilter> PrnFilters;

// The row of a Browse button; null for another id.
const BrowseRow* FindBrowseRow(int button);
const std::vector<BrowseRow>& BrowseRows();
